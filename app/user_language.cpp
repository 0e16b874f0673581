#include "user_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Words of Qt's file dialogs that Debian's translations of Qt lack (Qt 6
// gave them a context of their own): the type column would say "Folder" in
// a Chinese dialog. The window's translations carry them, the source
// language's in velmora_zh_CN; marked here so that lupdate keeps them.
[[maybe_unused]] constexpr const char* kQtFileTypes[][2] = {
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Drive", ""),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Unknown", ""),
};

// "de_DE.UTF-8@euro" gives "de" and "DE".
void splitLocaleName(const QString& name, QString& language, QString& territory)
{
    QString bare = name.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    bare.replace(QLatin1Char('-'), QLatin1Char('_'));
    language = bare.section(QLatin1Char('_'), 0, 0).toLower();
    territory = bare.section(QLatin1Char('_'), 1).toUpper();
}

// One preference in the window's terms: a translation's name, "zh" for the
// source texts, or empty when the window cannot speak it.
QString languageFor(const QString& localeName)
{
    QString language;
    QString territory;
    splitLocaleName(localeName, language, territory);
    if (language == QLatin1String("zh")) {
        const bool traditional = territory == QLatin1String("TW") || territory == QLatin1String("HK")
                                 || territory == QLatin1String("MO")
                                 || territory == QLatin1String("HANT");
        return traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh");
    }
    return windowLanguages().contains(language) ? language : QString();
}

// Qt's translation file of its own texts in `language`.
QString qtTranslationName(const QString& language)
{
    if (language.isEmpty())
        return QStringLiteral("qtbase_zh_CN");
    // Debian ships Brazilian Portuguese only, which Portugal reads too.
    if (language == QLatin1String("pt"))
        return QStringLiteral("qtbase_pt_BR");
    return QStringLiteral("qtbase_") + language;
}

void install(QCoreApplication& application, const QString& file, const QString& folder)
{
    auto* translator = new QTranslator(&application);
    translator->setObjectName(QStringLiteral("velmoraTranslator"));
    if (translator->load(file, folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

QStringList windowLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
            QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("ru"),
            QStringLiteral("ja"), QStringLiteral("zh_TW")};
}

QString chosenLanguage(const QProcessEnvironment& environment)
{
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QLatin1String(variable));
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX")
        || locale.startsWith(QLatin1String("C.")))
        return {};
    QStringList preferences =
        environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    preferences << locale;
    for (const QString& preference : preferences) {
        const QString language = languageFor(preference);
        if (language == QLatin1String("zh"))
            return {};
        if (!language.isEmpty())
            return language;
    }
    return {};
}

void speakLanguage(QCoreApplication& application, const QString& language)
{
    for (QTranslator* old : application.findChildren<QTranslator*>(
             QStringLiteral("velmoraTranslator"), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    install(application, qtTranslationName(language),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    install(application,
            QStringLiteral("velmora_") + (language.isEmpty() ? QStringLiteral("zh_CN") : language),
            QStringLiteral(":/translations"));
}
