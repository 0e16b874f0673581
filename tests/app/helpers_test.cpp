// The window's pure helpers, one table each.
#include "app_test_support.h"
#include "compression_job.h"
#include "picture_box.h"
#include "picture_geometry.h"
#include "save_view.h"
#include "startup.h"
#include "up_down_arrows.h"

#include <QTest>

// Data-driven tests: each helper has a _data slot that fills a QTest table and a slot of the same
// name that QFETCHes one row and compares the helper's result with it, so a new case needs only a
// new newRow.
class HelpersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void formatKilobytes_data();
    void formatKilobytes();
    void captionCarriesTheSize();
    void savingText_data();
    void savingText();
    void readIntegerText_data();
    void readIntegerText();
    void makeTimeStampName_data();
    void makeTimeStampName();
    void makeTimeStampNameReadsTheClock();
    void sourcePathFromArgument_data();
    void sourcePathFromArgument();
    void pathParts_data();
    void pathParts();
    void centredPictureRect_data();
    void centredPictureRect();
    void steppedPercentText_data();
    void steppedPercentText();

private:
    PrivateTmpdir tmpdir_;
};

// Runs once before any row, so a tmpdir_ that is not valid fails the whole run up front.
void HelpersTest::initTestCase()
{
    QVERIFY(tmpdir_.isValid());
}

void HelpersTest::formatKilobytes_data()
{
    // Bytes are divided by 1024 and rounded to at most three decimals, with trailing zeros
    // dropped: 100 / 1024 = 0.0977 gives "0.098", 512 gives "0.5" and 1024 gives "1".
    QTest::addColumn<qint64>("byteCount");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0";
    // 1 / 1024 = 0.00098 rounds to 0.001, so a nonzero size never shows as zero.
    QTest::newRow("one byte rounds up") << qint64(1) << "0.001";
    QTest::newRow("100 bytes") << qint64(100) << "0.098";
    QTest::newRow("half a kilobyte") << qint64(512) << "0.5";
    QTest::newRow("one kilobyte") << qint64(1024) << "1";
    QTest::newRow("one and a half") << qint64(1536) << "1.5";
    QTest::newRow("rounded to three decimals") << qint64(12345) << "12.056";
    // 5000000 / 1024 = 4882.8125 sits exactly halfway, and the half goes up to 4882.813.
    QTest::newRow("exact half rounds up") << qint64(5000000) << "4882.813";
    // 5 GiB is 5368709120 bytes, beyond 32 bits; the qint64 column holds it, and dividing gives
    // exactly 5242880 kilobytes.
    QTest::newRow("past 32 bits") << qint64(5) * 1024 * 1024 * 1024 << "5242880";
}

void HelpersTest::formatKilobytes()
{
    QFETCH(qint64, byteCount);
    QFETCH(QString, text);
    // The :: reaches the free function, since this slot has the same name.
    QCOMPARE(::formatKilobytes(byteCount), text);
}

void HelpersTest::captionCarriesTheSize()
{
    // The caption embeds the formatKilobytes text, so 12345 bytes reads 12.056 here too; prefix
    // and separators are compared literally.
    QCOMPARE(jobCaption(0), QStringLiteral("Velmora  -  文件大小：0KB"));
    QCOMPARE(jobCaption(1024), QStringLiteral("Velmora  -  文件大小：1KB"));
    QCOMPARE(jobCaption(12345), QStringLiteral("Velmora  -  文件大小：12.056KB"));
}

void HelpersTest::savingText_data()
{
    // The source size is shown in kilobytes with one decimal and the change as a signed percent of
    // the source with one decimal: 353485 / 1024 = 345.2, and (12345 - 353485) / 353485 = -96.5%.
    QTest::addColumn<qint64>("pictureSize");
    QTest::addColumn<qint64>("sourceBytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("much smaller") << qint64(12345) << qint64(353485) << "（原 345.2KB，-96.5%）";
    // (9995 - 10000) / 10000 = -0.05% lies exactly between -0.0 and -0.1 and rounds away from
    // zero; 10000 / 1024 = 9.77 shows as 9.8.
    QTest::newRow("rounds half away") << qint64(9995) << qint64(10000) << "（原 9.8KB，-0.1%）";
    QTest::newRow("larger") << qint64(2048) << qint64(1024) << "（原 1.0KB，+100.0%）";
    QTest::newRow("a little larger") << qint64(1001) << qint64(1000) << "（原 1.0KB，+0.1%）";
    // No change still carries a plus sign.
    QTest::newRow("the same size") << qint64(5000) << qint64(5000) << "（原 4.9KB，+0.0%）";
    // A zero on either side gives empty text rather than a percent.
    QTest::newRow("nothing written") << qint64(0) << qint64(5000) << "";
    QTest::newRow("empty source") << qint64(5000) << qint64(0) << "";
}

void HelpersTest::savingText()
{
    QFETCH(qint64, pictureSize);
    QFETCH(qint64, sourceBytes);
    QFETCH(QString, text);
    QCOMPARE(::savingText(pictureSize, sourceBytes), text);
}

void HelpersTest::readIntegerText_data()
{
    // A leading integer is read: blanks skipped, one optional sign, then digits up to the first
    // other character; text with no digits gives 0.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "70" << 70;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("digits then letters") << "12ab" << 12;
    QTest::newRow("leading blanks and tab") << " \t 42" << 42;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-5" << -5;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("two signs") << "+-3" << 0;
    // The sign must be followed directly by a digit; a blank between them gives 0.
    QTest::newRow("blank after sign") << "- 3" << 0;
    // Full-width digits, signs and the ideographic space count like their ASCII forms, and both
    // kinds may mix within one number, as "1０0" reading 100 shows.
    QTest::newRow("full-width digits") << "７０" << 70;
    QTest::newRow("full-width minus") << "－５" << -5;
    QTest::newRow("full-width plus") << "＋９" << 9;
    QTest::newRow("ideographic space first") << "\u3000８" << 8;
    QTest::newRow("full-width mixed with ASCII") << "1０0" << 100;
    QTest::newRow("full-width letter stops") << "５ａ6" << 5;
    // Chinese numerals are not digits.
    QTest::newRow("Chinese text") << "七十" << 0;
    QTest::newRow("largest int") << "2147483647" << 2147483647;
    // 4294967366 is 2^32 + 70, so a reading that wrapped at 32 bits would give 70; instead the
    // value is clamped to the int range, at both ends.
    QTest::newRow("too large saturates") << "4294967366" << 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int before
    // negation.
    QTest::newRow("smallest int") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("too small saturates") << "-99999999999" << int(-2147483647 - 1);
}

void HelpersTest::readIntegerText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(::readIntegerText(text), value);
}

void HelpersTest::makeTimeStampName_data()
{
    // The stamp is the whole seconds since the epoch from secondReading, then the milliseconds of
    // millisecondReading as three digits, right-padded with zeros to 13 characters; wall-clock
    // times count as UTC+8, so 2019-11-12 12:00:00 is 1573531200.
    QTest::addColumn<QDateTime>("millisecondReading");
    QTest::addColumn<QDateTime>("secondReading");
    QTest::addColumn<QString>("stamp");
    const QDate day(2019, 11, 12);
    // A millisecond value of 7 is written as 007.
    QTest::newRow("milliseconds padded to three digits")
        << QDateTime(day, QTime(12, 0, 0, 7)) << QDateTime(day, QTime(12, 0, 0, 7))
        << "1573531200007";
    // Seconds 12:00:01 from the second reading and 999 from the first give ...201999, a time
    // neither reading holds.
    QTest::newRow("three-digit milliseconds")
        << QDateTime(day, QTime(12, 0, 0, 999)) << QDateTime(day, QTime(12, 0, 1, 3))
        << "1573531201999";
    QTest::newRow("seconds come from the second reading")
        << QDateTime(day, QTime(12, 0, 0, 500)) << QDateTime(day, QTime(12, 0, 59, 0))
        << "1573531259500";
    // 09:46:39 at UTC+8 is 999999999 seconds; with "123" that makes 12 digits, and one padding
    // zero brings it to 13.
    QTest::newRow("nine-digit seconds padded to 13")
        << QDateTime(QDate(2001, 9, 9), QTime(9, 46, 39, 123))
        << QDateTime(QDate(2001, 9, 9), QTime(9, 46, 39, 123)) << "9999999991230";
    // One second later the seconds have ten digits and no padding is needed.
    QTest::newRow("ten-digit seconds from 2001-09-09 09:46:40")
        << QDateTime(QDate(2001, 9, 9), QTime(9, 46, 40, 0))
        << QDateTime(QDate(2001, 9, 9), QTime(9, 46, 40, 0)) << "1000000000000";
    // 2208988800 exceeds 32 bits, so the seconds must be held in 64 bits.
    QTest::newRow("after 2038 the stamp does not wrap")
        << QDateTime(QDate(2040, 1, 1), QTime(8, 0, 0, 1))
        << QDateTime(QDate(2040, 1, 1), QTime(8, 0, 0, 1)) << "2208988800001";
    // 07:59:59 at UTC+8 is -1 second; "-1" and "010" give "-1010", padded on the right to 13
    // characters.
    QTest::newRow("before the epoch")
        << QDateTime(QDate(1970, 1, 1), QTime(7, 59, 59, 10))
        << QDateTime(QDate(1970, 1, 1), QTime(7, 59, 59, 10)) << "-101000000000";
}

void HelpersTest::makeTimeStampName()
{
    QFETCH(QDateTime, millisecondReading);
    QFETCH(QDateTime, secondReading);
    QFETCH(QString, stamp);
    QCOMPARE(::makeTimeStampName(millisecondReading, secondReading), stamp);
}

void HelpersTest::makeTimeStampNameReadsTheClock()
{
    // The local wall clock read as if it were UTC+8.
    const qint64 shift = (QDateTime::currentDateTime().offsetFromUtc() - 8 * 3600) * qint64{1000};
    // before and after bracket the call; on a UTC+8 machine shift is 0, on a UTC machine it is
    // -28800000.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() + shift;
    const QString stamp = ::makeTimeStampName();
    const qint64 after = QDateTime::currentMSecsSinceEpoch() + shift;
    // For current dates the seconds have ten digits, so no padding is added and the stamp read as
    // a number equals the milliseconds of the UTC+8 wall clock.
    QCOMPARE(stamp.size(), 13);
    bool isNumber = false;
    const qint64 reading = stamp.toLongLong(&isNumber);
    QVERIFY(isNumber);
    // Seconds and milliseconds are read apart, so the stamp may be off by
    // the second that passed between the readings.
    QVERIFY2(reading >= before - 1000 && reading <= after + 1000, qPrintable(stamp));
}

void HelpersTest::sourcePathFromArgument_data()
{
    // Only a leading slash makes the argument absolute; anything else is joined to the start
    // folder with one slash, exactly as given.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("source");
    QTest::newRow("absolute") << "/pics/a.jpg" << "/pics/a.jpg";
    QTest::newRow("relative to the start folder") << "a.jpg" << "/start/here/a.jpg";
    QTest::newRow("relative with folder") << "sub/照片.png" << "/start/here/sub/照片.png";
    // Quotes are not stripped; they stay part of the file name.
    QTest::newRow("quotes belong to the name")
        << "my \"best\" photo.jpg" << "/start/here/my \"best\" photo.jpg";
    // The first character is a quote, not a slash, so the argument counts as relative.
    QTest::newRow("an absolute name in quotes is relative") << "\"/my pics/a.jpg\""
                                                           << "/start/here/\"/my pics/a.jpg\"";
    // An empty argument gives no path rather than the start folder.
    QTest::newRow("empty stays empty") << "" << "";
}

void HelpersTest::sourcePathFromArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, source);
    // The start folder is fixed, so the expected paths do not depend on where the test runs.
    QCOMPARE(::sourcePathFromArgument(argument, QStringLiteral("/start/here")), source);
}

void HelpersTest::pathParts_data()
{
    // The folder keeps its trailing slash and the extension its dot, so folder + stem + extension
    // rebuilds the path in every row.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("extension");
    QTest::newRow("Chinese names") << "/home/u/照片/旅行.png" << "/home/u/照片/" << "旅行" << ".png";
    QTest::newRow("bare file name") << "旅行.png" << "" << "旅行" << ".png";
    // Only dots after the last slash count.
    QTest::newRow("dot in folder, none in name") << "/d/a.b/photo" << "/d/a.b/" << "photo" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
    // The last dot splits, so only .gz is the extension.
    QTest::newRow("two dots") << "/x/archive.tar.gz" << "/x/" << "archive.tar" << ".gz";
    // A leading dot is taken as the extension, leaving the stem empty.
    QTest::newRow("hidden file") << "/x/.profile" << "/x/" << "" << ".profile";
    QTest::newRow("trailing dot") << "/x/name." << "/x/" << "name" << ".";
    QTest::newRow("folder path") << "/x/folder/" << "/x/folder/" << "" << "";
    // A dot followed later by a blank starts no extension, so the whole name is the stem; the next
    // row shows that a blank before the dot does not matter.
    QTest::newRow("blank after the dot") << "/x/notes.v2 final" << "/x/" << "notes.v2 final"
                                         << "";
    QTest::newRow("blank before the dot") << "/x/my photo.jpg" << "/x/" << "my photo" << ".jpg";
    QTest::newRow("root file") << "/a.jpg" << "/" << "a" << ".jpg";
}

void HelpersTest::pathParts()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, stem);
    QFETCH(QString, extension);
    QCOMPARE(folderOfPath(path), folder);
    QCOMPARE(fileStem(path), stem);
    QCOMPARE(fileExtension(path), extension);
}

void HelpersTest::centredPictureRect_data()
{
    // A picture that fits keeps its size; a larger one is scaled by the smaller of the width and
    // height ratios; the result is centred with integer division, so 100x50 in (1,1,492,532) gives
    // x = 1 + (492 - 100) / 2 = 197 and y = 1 + (532 - 50) / 2 = 242.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("fits: natural size, centred")
        << QSize(100, 50) << QRect(1, 1, 492, 532) << QRect(197, 242, 100, 50);
    QTest::newRow("exact fit") << QSize(492, 532) << QRect(1, 1, 492, 532)
                               << QRect(1, 1, 492, 532);
    // 492 / 984 = 0.5 gives 492x50, then y = (532 - 50) / 2 = 241.
    QTest::newRow("too wide: width decides")
        << QSize(984, 100) << QRect(0, 0, 492, 532) << QRect(0, 241, 492, 50);
    // 532 / 1064 = 0.5 gives 50x532, then x = (492 - 50) / 2 = 221.
    QTest::newRow("too tall: height decides")
        << QSize(100, 1064) << QRect(0, 0, 492, 532) << QRect(221, 0, 50, 532);
    // 300 / 1000 = 0.3 gives 300 x 99.9, cut to 99, then y = (300 - 99) / 2 = 100.
    QTest::newRow("sizes truncated")
        << QSize(1000, 333) << QRect(0, 0, 300, 300) << QRect(0, 100, 300, 99);
    // (1000 - 10) / 2 = 495 on both axes.
    QTest::newRow("never enlarged") << QSize(10, 10) << QRect(0, 0, 1000, 1000)
                                    << QRect(495, 495, 10, 10);
    // An empty area gives a null QRect, not a zero-sized one at a corner.
    QTest::newRow("no room") << QSize(10, 10) << QRect(0, 0, 0, 0) << QRect();
}

void HelpersTest::centredPictureRect()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, area);
    QFETCH(QRect, shown);
    QCOMPARE(::centredPictureRect(picture, area), shown);
}

void HelpersTest::steppedPercentText_data()
{
    // The text's leading integer, read as in readIntegerText_data, is moved by delta; a result
    // above 100 becomes 0 and one below 0 becomes 100.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("result");
    QTest::newRow("up") << "70" << 1 << "71";
    QTest::newRow("down") << "70" << -1 << "69";
    QTest::newRow("up from 100 wraps") << "100" << 1 << "0";
    QTest::newRow("down from 0 wraps") << "0" << -1 << "100";
    // Letters read as 0, so down gives -1 and wraps to 100, while up gives 1.
    QTest::newRow("down on letters") << "abc" << -1 << "100";
    QTest::newRow("up on letters") << "abc" << 1 << "1";
    QTest::newRow("leading integer only") << "42%" << 1 << "43";
    QTest::newRow("full-width digits") << "５" << 1 << "6";
    // 150 - 1 = 149 is still above 100, so it wraps to 0 rather than being clamped to 100.
    QTest::newRow("above the range") << "150" << -1 << "0";
    // -7 + 1 = -6 is below 0 and wraps to 100.
    QTest::newRow("below the range") << "-7" << 1 << "100";
    // 2147483647 + 1 would overflow int; the row expects 0, the same as any value above 100.
    QTest::newRow("largest int does not overflow") << "2147483647" << 1 << "0";
}

void HelpersTest::steppedPercentText()
{
    QFETCH(QString, text);
    QFETCH(int, delta);
    QFETCH(QString, result);
    QCOMPARE(::steppedPercentText(text, delta), result);
}

QTEST_MAIN(HelpersTest)
#include "helpers_test.moc"
