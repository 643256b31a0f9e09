#pragma once
// Keys in a tool dialog whose edits are published as they are made: Enter in an editor takes the
// edit and the dialog stays where it is (the operator's next click lands on it, not on the window
// behind); Escape, from any editor inside (a view's persistent editor too, whose delegate would keep
// the key), takes the edit as leaving the editor does and closes the dialog as its Cancel or Close
// button does. A focused button still takes Enter.

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

class DialogEditorKeys : public QObject
{
    Q_OBJECT

public:
    static void install(QDialog *dialog);
    static bool isInstalled(const QWidget *dialog);

protected:
    // On the application: a key reaches it before the editor's own filters (an item delegate's).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DialogEditorKeys(QObject *parent = nullptr);
    static DialogEditorKeys *instance();

    QPointer<QWidget> m_enterFrom; // the widget an Enter on its way to a dialog was sent to
};
