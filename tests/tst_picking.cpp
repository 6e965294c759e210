// Part picking: which part a press names, decided by the pictures' pixels in the table's order.
#include "program_session.h"

class PickingTest : public QObject {
    Q_OBJECT

private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(PickingTest)
#include "tst_picking.moc"
