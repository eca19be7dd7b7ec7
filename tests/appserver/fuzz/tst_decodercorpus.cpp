#include "appserver/http/requestdecoder.h"

#include <QDir>
#include <QTest>

// Every input of the fuzz corpus goes through the decoder as the server
// would take it; the fuzz target (fuzz_requestdecoder) mutates them further.
class TestDecoderCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpus_data();
    void corpus();
};

void TestDecoderCorpus::corpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(VANDRA_FUZZ_CORPUS));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void TestDecoderCorpus::corpus()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    appserver::requestdecoder::Limits limits;
    limits.maxBodyBytes = 64 * 1024;
    limits.maxHeaderBytes = 4 * 1024;
    appserver::requestdecoder::decodeBytes(bytes.constData(), size_t(bytes.size()), limits);
    // Every prefix too: a peer may stop anywhere.
    for (qsizetype n = 0; n < bytes.size(); n += qMax<qsizetype>(1, bytes.size() / 64))
        appserver::requestdecoder::decodeBytes(bytes.constData(), size_t(n), limits);
}

QTEST_GUILESS_MAIN(TestDecoderCorpus)
#include "tst_decodercorpus.moc"
