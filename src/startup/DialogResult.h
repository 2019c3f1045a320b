#pragma once
// The result convention of modal dialogs: a dialog leaves its result in its Tag and hides itself
// instead of unloading: "1" for OK (or its confirming button), "2" for its cancel button and for
// the window's close button. The caller reads Tag and the dialog's controls after exec() returns,
// then deletes the dialog or keeps it loaded and hidden for the next time.

#include <QCloseEvent>
#include <QDialog>
#include <QString>

class TagDialog : public QDialog {
public:
    explicit TagDialog(QWidget* parent = nullptr)
        : QDialog(parent)
    {
    }

    QString Tag() const { return m_tag; }
    void Tag(const QString& value) { m_tag = value; }

    // Leaves Result in Tag and hides the dialog, which ends its modal display.
    void HideWith(const QString& Result)
    {
        m_tag = Result;
        hide();
    }
    void accept() override { HideWith(QStringLiteral("1")); }
    void reject() override { HideWith(QStringLiteral("2")); }

protected:
    // The close button cancels the unload and hides the dialog as its cancel button does; a
    // dialog with another close result (the item-or-analog chooser leaves "0") overrides CloseTag.
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        HideWith(CloseTag());
    }
    virtual QString CloseTag() const { return QStringLiteral("2"); }

private:
    QString m_tag;
};
