#pragma once
// The message dialog: a question about an assembly to ticked recipients, or the answer to one
// question. Modal; it hides itself and leaves "1" (Send) or "2" (Cancel, close button) in Tag.

#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class PictureBox;

class frmMsg : public QDialog {
    Q_OBJECT
public:
    explicit frmMsg(QWidget* parent = nullptr);
    ~frmMsg() override;

    QLabel* Label1 = nullptr;
    PictureBox* PicInfo = nullptr;
    QLabel* lbUser = nullptr;
    QListWidget* List1 = nullptr; // recipients, one check box each
    QLabel* lbKN = nullptr;
    QPlainTextEdit* tbMsg = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdCancel = nullptr;
    QString Tag;

    void flagTo(bool v);
    void flagMsg(bool v);
    bool SendEnabled() const;
    // Ticked recipients in list order.
    QStringList Ticked() const;
    // The most characters tbMsg takes.
    static constexpr int kMaxLen = 255;

    void cmdSend_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void updateSend();
    bool m_flagTo = false;
    bool m_flagMsg = false;
};

namespace mHistory {
} // namespace mHistory
