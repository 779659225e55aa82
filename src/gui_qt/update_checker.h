#pragma once
// The once-per-start check for a newer release: a packaged build on Windows,
// or an AppImage on Linux, reads "<site>/KSEF/version.txt" and announces a
// newer version through `update_available`. It touches no widget and no
// database, and never reports a failure.
#include <QString>
#include <QThread>

namespace tarvalo::gui {

// The product site: TARVALO_UPDATE_URL, else the setting "update/base_url",
// else the built-in address.
QString update_base_url();

class UpdateCheckerThread : public QThread {
    Q_OBJECT
public:
    explicit UpdateCheckerThread(const QString &current_version, QObject *parent = nullptr);

    QString current_version;
    QString system;      // "Windows", "Linux", ...
    bool frozen;         // a packaged release build (not a development tree)
    QString base_url;    // the product site, resolved when the thread is made

    // True only when `remote` is strictly newer than `current`; texts that are
    // not versions give false. Only the part before the first space counts.
    static bool _is_newer(const QString &current, const QString &remote);

signals:
    void update_available(const QString &new_version, const QString &download_url);

protected:
    void run() override;

private:
    bool should_check() const;
};

// Whether this program runs as a packaged release: built with the packaging
// option, or started as an AppImage.
bool running_packaged_build();

}  // namespace tarvalo::gui
