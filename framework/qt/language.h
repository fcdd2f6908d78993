#pragma once
// The language the program speaks around the lesson: what a screen reader
// hears, the help and the one-line messages. The lesson itself (its words,
// sentences and captions, the failure box) is Esperanto and fixed, and is
// never translated.
//
// The translations are carried inside the program, built from the .ts files
// under translations/ by Qt's lrelease.
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace dulbet {

class Language {
public:
    // English, the language the program is written in.
    Language() = default;
    // A translation the program carries ("de", "pt_BR"); English when the
    // name is empty or names none.
    explicit Language(const QString &name);
    Language(const Language &) = delete;
    Language &operator=(const Language &) = delete;

    // The translation for this user's desktop language (LANGUAGE, LC_ALL,
    // LC_MESSAGES and LANG, as Qt reads them); "" for English.
    static QString ofSystem();
    // The translations carried, by locale name ("de", "eo", "pt_BR", ...).
    static QStringList translations();
    // The translation for a user who wants `uiLanguages`, most wanted first
    // (as QLocale::uiLanguages() gives them): the first of them that English or
    // a translation serves, a translation for the same language where the
    // country differs. "" stands for English, which is also the answer when
    // none of them is served.
    static QString choose(const QStringList &uiLanguages, const QStringList &available);

    // "" for English.
    const QString &name() const { return name_; }
    // `english`, marked in `context` with QT_TRANSLATE_NOOP, in this language.
    // Needs no application object, so it serves before Qt has started.
    QString translation(const char *context, const char *english) const;
    // Makes this the language of QCoreApplication::translate, as long as this
    // object lives; needs the application object.
    void install();

private:
    QString name_;
    QTranslator translator_;
};

} // namespace dulbet
