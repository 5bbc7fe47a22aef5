// The about box: icon, name and version, copyright and the feedback link.
#pragma once

#include <QDialog>

namespace zarvo {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace zarvo
