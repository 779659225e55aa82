#pragma once
#include <QMainWindow>

namespace tarvalo {

// The main window: log-in page first, then the navigation bar and the screens.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

}  // namespace tarvalo
