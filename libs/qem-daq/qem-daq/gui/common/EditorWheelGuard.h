#pragma once
// Editors (spin boxes, combo boxes, sliders) in trees, tables and scrolled forms: they take the
// mouse wheel only while they have focus (a click or Tab gives it), so scrolling a view never
// changes a value; an unfocused wheel scrolls the view the editor sits in. A number typed into a spin box
// is taken when the operator finishes it (Enter, Tab, focus out), not at every keystroke.

#include <QObject>

class QWidget;

class EditorWheelGuard : public QObject
{
    Q_OBJECT

public:
    // Guards one editor; any other widget is left as it is. Guarding twice is harmless.
    static void guard(QWidget *editor);
    // Guards every editor inside `root` (and `root` itself when it is one) that exists now.
    static void guardAll(QWidget *root);
    static bool isGuarded(const QWidget *editor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EditorWheelGuard(QObject *parent = nullptr);
    static EditorWheelGuard *instance();
};
