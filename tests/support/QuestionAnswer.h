#pragma once
// Answers the next question box once it shows and records what it showed: `button` names the
// button to click; an empty name presses Enter, which takes the default.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

struct ShownQuestion
{
    QString title;
    QString text;
    QString defaultButton;
    QString escapeButton;
    QPixmap image; // as it showed, for a person to look at
    bool shown = false;
};

inline void answerNextQuestion(const QString &button, ShownQuestion *seen)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen->escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        seen->image = box->grab();
        if (button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton *choice : box->buttons())
            if (choice->text() == button)
                choice->click();
    });
    poll->start(10);
}
