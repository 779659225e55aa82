#pragma once
// Keeps the column widths of a list table across runs and spreads the width
// again when the table is resized. A drag of a column border only moves width
// between that column and its right-hand neighbour, so the columns keep their
// total width. Until the user first drags or moves a column ("fresh" mode, no
// stored state) every table resize splits the width evenly; afterwards resizes
// scale the columns proportionally. Only user changes are saved, one second
// after the last of them.
#include <QObject>
#include <QString>
#include <QTimer>

class QHeaderView;
class QTableView;

namespace tarvalo::gui {

class TableColumnManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinColumnWidth = 30;
    static constexpr int kSaveDelayMs = 1000;

    // Create right after the table's model is set; the table becomes the parent.
    TableColumnManager(QTableView *table, const QString &settings_key);

    void restore_state();
    bool eventFilter(QObject *obj, QEvent *event) override;

    bool fresh_mode() const { return _fresh_mode; }
    int last_width() const { return _last_width; }
    bool save_pending() const { return _save_timer.isActive(); }
    const QString &settings_key() const { return _settings_key; }

public slots:
    // Takes no arguments so it can be connected to any signal.
    void trigger_save();
    void on_section_resized(int logicalIndex, int oldSize, int newSize);
    void _do_save();

private:
    bool is_fixed(int logical) const;
    int visible_width() const;
    void redistribute(int new_width);

    QTableView *_table;
    QHeaderView *_header;
    QString _settings_key;
    bool _fresh_mode = false;
    int _last_width = 0;
    QTimer _save_timer;
};

}  // namespace tarvalo::gui
