#pragma once
// A scroll area around a window's contents that asks for the room its contents ask for (a plain
// QScrollArea caps its size hint), so a window still grows to its contents; scroll bars appear
// only where the window is smaller than what the contents need.

#include <QScrollArea>

class ContentScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ContentScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
