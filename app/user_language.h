// The language the window speaks: chosen from the environment as Linux
// programs choose it, and installed as Qt translators for the window's own
// texts and for Qt's dialogs.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QCoreApplication;

// The translations the window carries, by the name of their file
// (velmora_<name>.qm): "en", "de", "fr", "es", "pt", "ru", "ja", "zh_TW".
QStringList windowLanguages();

// The translation `environment` asks for, one of windowLanguages(), or empty
// for the design's own Chinese texts. As gettext reads it: the locale is the
// first of LC_ALL, LC_MESSAGES and LANG that is set; LANGUAGE, a list of
// preferences separated by ':', goes before it unless that locale is C or
// POSIX. The first entry the window can speak wins; Chinese (other than the
// traditional script) and entries without a translation give the source
// texts when nothing before them matched.
QString chosenLanguage(const QProcessEnvironment& environment);

// Installs the window's translation for `language` (empty: none) and Qt's
// own translation of its dialogs in the same language, so that no button of
// a message box or file dialog speaks another one. Translators installed by
// an earlier call are removed first.
void speakLanguage(QCoreApplication& application, const QString& language);
