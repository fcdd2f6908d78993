#include "framework/qt/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace dulbet {

namespace {

// Where the translations are carried, as lrelease names them: dulbet_de.qm.
constexpr char folder[] = ":/i18n";
constexpr char prefix[] = "dulbet_";

} // namespace

Language::Language(const QString &name)
{
    if (!name.isEmpty() && translator_.load(QLatin1String(prefix) + name, QLatin1String(folder)))
        name_ = name;
}

QStringList Language::translations()
{
    QStringList names;
    const QLatin1String start(prefix), end(".qm");
    // Picked out by hand: a name filter would be a regular expression, and
    // PCRE2 compiled at every start.
    for (const QString &file : QDir(QLatin1String(folder)).entryList(QDir::Files))
        if (file.startsWith(start) && file.endsWith(end))
            names << file.mid(start.size(), file.size() - start.size() - end.size());
    return names;
}

QString Language::choose(const QStringList &uiLanguages, const QStringList &available)
{
    for (const QString &wanted : uiLanguages) {
        const QString code = wanted.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        // The C locale asks for no language; the program's own is English.
        if (code == QLatin1String("C") || code == QLatin1String("POSIX"))
            return {};
        const QLocale::Language language = QLocale::codeToLanguage(code);
        if (language == QLocale::AnyLanguage)
            continue; // a language Qt does not know: the next one wanted
        if (language == QLocale::English)
            return {};
        const QString exact = QLocale(wanted).name();
        if (available.contains(exact))
            return exact;
        for (const QString &name : available)
            if (QLocale(name).language() == language)
                return name;
    }
    return {};
}

QString Language::ofSystem() { return choose(QLocale::system().uiLanguages(), translations()); }

QString Language::translation(const char *context, const char *english) const
{
    const QString t = name_.isEmpty() ? QString() : translator_.translate(context, english);
    return t.isEmpty() ? QString::fromUtf8(english) : t;
}

void Language::install()
{
    if (!name_.isEmpty())
        QCoreApplication::installTranslator(&translator_);
}

} // namespace dulbet
