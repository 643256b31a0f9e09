// A tree whose model locks editing (items not enabled, as during a run): the value cells are drawn
// in the normal colours, the check boxes (settings) as locked; nothing becomes editable.

#include <qem-daq/gui/models/ReadOnlyValueDelegate.h>

#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace {

class ProbeDelegate : public ReadOnlyValueDelegate
{
public:
    QStyleOptionViewItem optionFor(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        option.state = QStyle::State_None; // as the view hands it for an item that is not enabled
        initStyleOption(&option, index);
        return option;
    }
};

} // namespace

class tst_ReadOnlyValueDelegate : public QObject
{
    Q_OBJECT

private slots:
    void liveValuesLegibleSettingsLocked();
};

void tst_ReadOnlyValueDelegate::liveValuesLegibleSettingsLocked()
{
    QStandardItemModel model(1, 2);
    auto *enable = new QStandardItem;
    enable->setCheckable(true);
    enable->setCheckState(Qt::Checked);
    enable->setEnabled(false);
    model.setItem(0, 0, enable);
    auto *counter = new QStandardItem(QStringLiteral("12345"));
    counter->setEnabled(false);
    model.setItem(0, 1, counter);

    ProbeDelegate delegate;
    QVERIFY(delegate.optionFor(model.index(0, 1)).state & QStyle::State_Enabled);
    QVERIFY(!(delegate.optionFor(model.index(0, 0)).state & QStyle::State_Enabled));
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEnabled));

    // Drawn: the counter's text in the normal text colour, not the disabled one.
    QTreeView view;
    view.setModel(&model);
    view.setItemDelegate(new ReadOnlyValueDelegate(&view));
    view.resize(300, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(model.index(0, 1));
    const QRgb normal = view.palette().color(QPalette::Active, QPalette::Text).rgb();
    int darkest = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    QVERIFY2(darkest <= qGray(normal) + 40, qPrintable(QString::number(darkest)));
}

QTEST_MAIN(tst_ReadOnlyValueDelegate)
#include "tst_ReadOnlyValueDelegate.moc"
