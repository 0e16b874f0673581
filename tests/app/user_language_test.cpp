// The window in the user's language: the choice from the environment as
// gettext makes it, the translations built into the program, Qt's own
// dialogs in the same language, and a bar whose texts fit their designed
// places in every language.
#include "app_state.h"
#include "bar_fitting.h"
#include "main_window.h"
#include "user_language.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using Environment = QList<QPair<QString, QString>>;
// Registered so that name/value pairs can be a test-data column. Order within a row does not
// matter, because the pairs go into a QProcessEnvironment.
Q_DECLARE_METATYPE(Environment)

class UserLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void languageFollowsTheEnvironment_data();
    void languageFollowsTheEnvironment();
    void windowSpeaksTheLanguage_data();
    void windowSpeaksTheLanguage();
    void designedWordsGiveTheDesignedLabel();
    void cleanup();
};

// The rows trace the choice. A C or POSIX locale gives the source texts even when LANGUAGE is set.
// LC_ALL, then LC_MESSAGES, comes before LANG. LANGUAGE, a colon list, comes before the locale.
// Its first entry with a translation wins: "ko:es:en" gives "es". A list with no known entry falls
// back to the locale: "ko" with de_DE gives "de". A mainland-Chinese entry ends the search with
// the source texts.
void UserLanguageTest::languageFollowsTheEnvironment_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QString>("language");
    using E = Environment;
    // The name is read as Latin-1 and the value as UTF-8.
    const auto v = [](const char* name, const char* value) {
        return QPair<QString, QString>(QString::fromLatin1(name), QString::fromUtf8(value));
    };
    // An empty expected language means no translation, leaving the source texts.
    QTest::newRow("nothing set") << E{} << "";
    QTest::newRow("C") << E{v("LANG", "C")} << "";
    QTest::newRow("C.UTF-8") << E{v("LANG", "C.UTF-8")} << "";
    QTest::newRow("POSIX ignores LANGUAGE") << E{v("LC_ALL", "POSIX"), v("LANGUAGE", "de")} << "";
    QTest::newRow("English") << E{v("LANG", "en_US.UTF-8")} << "en";
    QTest::newRow("British English") << E{v("LANG", "en_GB.UTF-8")} << "en";
    QTest::newRow("German") << E{v("LANG", "de_DE.UTF-8")} << "de";
    // The codeset and the "@euro" modifier are dropped and the territory ignored, so de_CH gives
    // "de".
    QTest::newRow("Swiss German with modifier") << E{v("LANG", "de_CH.UTF-8@euro")} << "de";
    QTest::newRow("French") << E{v("LANG", "fr_FR.UTF-8")} << "fr";
    QTest::newRow("Spanish") << E{v("LANG", "es_MX.UTF-8")} << "es";
    QTest::newRow("Portuguese") << E{v("LANG", "pt_PT.UTF-8")} << "pt";
    QTest::newRow("Brazilian") << E{v("LANG", "pt_BR.UTF-8")} << "pt";
    QTest::newRow("Russian") << E{v("LANG", "ru_RU.UTF-8")} << "ru";
    QTest::newRow("Japanese") << E{v("LANG", "ja_JP.UTF-8")} << "ja";
    // Chinese is the one language split by territory: Taiwan and Hong Kong share zh_TW, while
    // zh_CN and zh_SG get the source texts.
    QTest::newRow("Taiwan") << E{v("LANG", "zh_TW.UTF-8")} << "zh_TW";
    QTest::newRow("Hong Kong") << E{v("LANG", "zh_HK.UTF-8")} << "zh_TW";
    QTest::newRow("mainland Chinese") << E{v("LANG", "zh_CN.UTF-8")} << "";
    QTest::newRow("Singapore") << E{v("LANG", "zh_SG.UTF-8")} << "";
    QTest::newRow("no translation") << E{v("LANG", "ko_KR.UTF-8")} << "";
    QTest::newRow("LC_ALL before LANG") << E{v("LC_ALL", "fr_FR.UTF-8"), v("LANG", "de_DE.UTF-8")}
                                        << "fr";
    QTest::newRow("LC_MESSAGES before LANG")
        << E{v("LC_MESSAGES", "ja_JP.UTF-8"), v("LANG", "de_DE.UTF-8")} << "ja";
    QTest::newRow("LANGUAGE before the locale")
        << E{v("LANGUAGE", "ru:en"), v("LANG", "de_DE.UTF-8")} << "ru";
    QTest::newRow("LANGUAGE's first known entry")
        << E{v("LANGUAGE", "ko:es:en"), v("LANG", "en_US.UTF-8")} << "es";
    QTest::newRow("LANGUAGE naming Chinese first")
        << E{v("LANGUAGE", "zh_CN:en"), v("LANG", "en_US.UTF-8")} << "";
    QTest::newRow("LANGUAGE without a known entry")
        << E{v("LANGUAGE", "ko"), v("LANG", "de_DE.UTF-8")} << "de";
    QTest::newRow("LANGUAGE under the C locale") << E{v("LANGUAGE", "de"), v("LANG", "C")} << "";
}

void UserLanguageTest::languageFollowsTheEnvironment()
{
    QFETCH(Environment, environment);
    QFETCH(QString, language);
    // Starts from an empty environment, not the system one, so the test machine's own locale
    // cannot change the result.
    QProcessEnvironment variables;
    for (const auto& [name, value] : environment)
        variables.insert(name, value);
    QCOMPARE(chosenLanguage(variables), language);
}

void UserLanguageTest::windowSpeaksTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("saveButton");
    QTest::addColumn<QString>("noButton");
    QTest::addColumn<QString>("folderType"); // in the file dialog's type column
    // The empty row keeps the source texts. Qt's own words, in the message box and in the file
    // type column, must follow the same language as the window.
    QTest::newRow("source") << "" << "保存图片" << "否(&N)" << "文件夹";
    QTest::newRow("en") << "en" << "Save picture" << "&No" << "Folder";
    QTest::newRow("de") << "de" << "Bild speichern" << "&Nein" << "Ordner";
    QTest::newRow("fr") << "fr" << "Enregistrer" << "&Non" << "Dossier";
    QTest::newRow("es") << "es" << "Guardar imagen" << "&No" << "Carpeta";
    QTest::newRow("pt") << "pt" << "Salvar imagem" << "&Não" << "Pasta";
    QTest::newRow("ru") << "ru" << "Сохранить" << "&Нет" << "Папка";
    QTest::newRow("ja") << "ja" << "画像を保存" << "いいえ(&N)" << "フォルダー";
    QTest::newRow("zh_TW") << "zh_TW" << "儲存圖片" << "否(&N)" << "資料夾";
}

// Every text in its place: each word of the bar no wider than the control
// it is written in, the percent signs just right of their boxes' arrows,
// and the words of 透明标签1 clear of the boxes around them.
void UserLanguageTest::windowSpeaksTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, saveButton);
    QFETCH(QString, noButton);
    QFETCH(QString, folderType);
    // Each named language must be one of the translations built into the program.
    QVERIFY(language.isEmpty() || windowLanguages().contains(language));
    // Set before the window is made, so that the texts the constructor sets are already
    // translated. Cleanup switches back to the source texts.
    speakLanguage(*QCoreApplication::instance(), language);
    AppState state;
    MainWindow window(state);
    // The width checks below hold only at this designed size.
    window.resize(MainWindow::kOpeningWidth, MainWindow::kOpeningHeight);

    QCOMPARE(window.按钮1->text(), saveButton);
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::No)->text(), noButton);
    // The temporary folder is a folder, so its type is Qt's translated word for one.
    QCOMPARE(QFileIconProvider().type(QFileInfo(QDir::tempPath())), folderType);

    // In every language, each bar control's text must fit its width, its font must be no smaller
    // than kSmallestBarPixelSize, and its left edge must lie inside the window.
    for (QWidget* control : std::initializer_list<QWidget*>{
             window.透明标签2, window.透明标签3, window.选择框1, window.选择框2, window.按钮1}) {
        QVERIFY2(textWidth(control) <= control->width(),
                 qPrintable(control->objectName() + QStringLiteral(": %1 > %2")
                                                        .arg(textWidth(control))
                                                        .arg(control->width())));
        QVERIFY(control->font().pixelSize() >= kSmallestBarPixelSize);
        // Inside the window at its designed size.
        QVERIFY(control->mapTo(&window, QPoint(0, 0)).x() >= 0);
    }

    QLabel* label = window.透明标签1;
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    const qsizetype firstPercent = text.indexOf(QLatin1Char('%'));
    const qsizetype secondPercent = text.indexOf(QLatin1Char('%'), firstPercent + 1);
    // Both percent signs must be present, and the first must come after at least one character.
    QVERIFY(secondPercent > firstPercent && firstPercent > 0);
    // The x position, in the label's parent, where the first `characters` characters of the label
    // text end.
    const auto reach = [&](qsizetype characters) {
        return label->x() + metrics.horizontalAdvance(text.left(characters));
    };
    // Where the word before each percent sign ends.
    const auto wordEnd = [&](qsizetype percent) {
        while (percent > 0 && text[percent - 1] == QLatin1Char(' '))
            --percent;
        return reach(percent);
    };
    // The label's words start right of 编辑框3 and end before 编辑框1 and 编辑框2 begin.
    QVERIFY(label->x() > window.编辑框3->geometry().right());
    QVERIFY(wordEnd(firstPercent) <= window.编辑框1->x());
    QVERIFY(wordEnd(secondPercent) <= window.编辑框2->x());
    for (const auto& [box, percent] : {std::pair{window.编辑框1, firstPercent},
                                       std::pair{window.编辑框2, secondPercent}}) {
        // The arrows reach 18 pixels right of the box. A sign must begin past them, but by no more
        // than 8 pixels. For example, a box ending at 200 puts the arrows at 218, so the sign must
        // start between 219 and 226.
        const int arrowsRight = box->geometry().right() + 18;
        QVERIFY2(reach(percent) > arrowsRight && reach(percent) <= arrowsRight + 8,
                 qPrintable(QStringLiteral("%1 after %2").arg(reach(percent)).arg(arrowsRight)));
    }
}

void UserLanguageTest::designedWordsGiveTheDesignedLabel()
{
    QFont font;
    // With this font at 12 pixels, the designed words must give exactly the designed text and
    // place.
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei Mono")});
    font.setPixelSize(12);
    // QVERIFY below requires that a layout was found for these words.
    const std::optional<PercentLabelLayout> layout =
        layoutPercentLabel(QStringLiteral("压缩率"), QStringLiteral("柔化率"), font);
    QVERIFY(layout);
    // The same text the window shows in its source language, with the blanks that place both
    // percent signs.
    QCOMPARE(layout->text, QStringLiteral("压缩率        %   柔化率        %  "));
    QCOMPARE(layout->left, 181);
}

void UserLanguageTest::cleanup()
{
    // Returns to the source texts, so a translation never carries over into the next test.
    speakLanguage(*QCoreApplication::instance(), QString());
}

QTEST_MAIN(UserLanguageTest)
#include "user_language_test.moc"
