#pragma once
// A row that grows with its contents (a marker editor per marker) and scrolls sideways inside its
// window instead of widening it: it asks for its contents' width, needs no more than a few scroll
// bar widths, and is as tall as its contents plus the scroll bar while that shows.

#include <QScrollArea>

class RowScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit RowScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool contentsWiderThanShown() const;
    int contentsHeight() const;

    bool m_barShown = false;
};
