// After a deserializer calibration the dialog shows what each board's calibration left: its
// result, the delay set on every lane and the report file; a new calibration starts a new list.

#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

class tst_AdcSerDesCalDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsWhatTheCalibrationStored()
    {
        AdcSerDesCalDialog dialog;
        dialog.resize(560, 420);
        dialog.show();
        const DeviceIndex a(0xB6, 0x1A);
        const DeviceIndex b(0xB6, 0x1B);
        dialog.setCalibrationResult(a, true, QStringLiteral("lane 0: delay 15\nlane 1: delay 16\n"),
                                    QStringLiteral("/data/serdes/serdes-b6-1a.txt"));
        dialog.setCalibrationResult(b, false, QStringLiteral("lane 0: delay 14\nlane 1: no lock\n"), QString());
        QTreeWidget *tree = dialog.resultTree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        const QTreeWidgetItem *first = tree->topLevelItem(0);
        QCOMPARE(first->text(0), a.toString());
        QCOMPARE(first->text(1), QStringLiteral("done"));
        QCOMPARE(first->text(2), QStringLiteral("/data/serdes/serdes-b6-1a.txt"));
        QCOMPARE(first->childCount(), 2);
        QCOMPARE(first->child(1)->text(0), QStringLiteral("lane 1"));
        QCOMPARE(first->child(1)->text(1), QStringLiteral("delay 16"));
        const QTreeWidgetItem *second = tree->topLevelItem(1);
        QCOMPARE(second->text(1), QStringLiteral("failed"));
        QCOMPARE(second->child(1)->text(1), QStringLiteral("no lock"));

        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/qem-daq");
        QDir().mkpath(dir);
        QVERIFY(dialog.grab().save(dir + QStringLiteral("/dialog-serdes-results.png")));

        // The same board again replaces its row; a new calibration starts an empty list.
        dialog.setCalibrationResult(a, true, QStringLiteral("lane 0: delay 9\n"), QString());
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
        QSignalSpy requested(&dialog, &AdcSerDesCalDialog::requestCalibration);
        dialog.setCalibrationEnabled(true);
        dialog.calibrateButton()->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }
};

QTEST_MAIN(tst_AdcSerDesCalDialog)
#include "tst_AdcSerDesCalDialog.moc"
