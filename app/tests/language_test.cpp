// The language the program speaks around the lesson: which one a desktop's
// settings choose, that each is carried whole, and that no picture's name
// gives away the word a quiz asks for, in any of them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <map>

#include "app/command_line.h"
#include "app/tests/lesson_on_screen.h"
#include "framework/qt/language.h"
#include "framework/qt/platform.h"

using namespace dulbet;

namespace {

// Every language the program speaks besides English, as the build carries it.
const QStringList spoken = {"de", "eo", "es", "fr", "pt_BR"};

TEST(LanguageChoice, TheFirstWantedLanguageSpokenElseEnglish)
{
    struct Case {
        QStringList wanted; // as QLocale::uiLanguages() gives them
        QStringList available;
        QString chosen;
    };
    const Case cases[] = {
        {{"de", "de-Latn-DE", "de-DE"}, spoken, "de"},
        {{"eo", "eo-Latn-001", "eo-001"}, spoken, "eo"},
        {{"pt-BR", "pt-Latn-BR", "pt"}, spoken, "pt_BR"},
        // Another country: the translation of the same language.
        {{"fr-CA", "fr-Latn-CA"}, spoken, "fr"},
        {{"es-MX"}, spoken, "es"},
        {{"pt-PT"}, spoken, "pt_BR"},
        {{"pt-PT"}, {"pt_BR", "pt_PT"}, "pt_PT"},
        // Down the list to the first one spoken, English included.
        {{"ja", "ja-JP", "fr"}, spoken, "fr"},
        {{"en-GB", "de"}, spoken, ""},
        {{"xx", "es"}, spoken, "es"},
        // Nothing spoken, the C locale or nothing wanted: English.
        {{"ja", "ko"}, spoken, ""},
        {{"C", "de"}, spoken, ""},
        {{}, spoken, ""},
        {{"de"}, {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Language::choose(c.wanted, c.available), c.chosen) << c.wanted.join(',').toStdString();
}

// What is said before Qt starts: the help and the line about a missing display.
TEST(LanguageBeforeQt, HelpAndDisplayLinesInEveryLanguageCarried)
{
    EXPECT_EQ(Language::translations(), spoken);
    struct Case {
        QString language;
        const char *usage;  // the help's first line
        const char *noX11;  // part of the line for a session with Wayland only
    };
    const Case cases[] = {
        {"", "Usage: dulbet [--help] [--version] [Qt options]", "only the Wayland display \"wayland-1\""},
        {"eo", "Uzo: dulbet [--help] [--version] [opcioj de Qt]", "nur la Wayland-ekranon „wayland-1“"},
        {"de", "Aufruf: dulbet [--help] [--version] [Qt-Optionen]", "nur die Wayland-Anzeige „wayland-1“"},
        {"fr", "Utilisation : dulbet [--help] [--version] [options de Qt]", "que l'affichage Wayland «\u00a0wayland-1\u00a0»"},
        {"es", "Uso: dulbet [--help] [--version] [opciones de Qt]", "solo tiene la pantalla Wayland «wayland-1»"},
        {"pt_BR", "Uso: dulbet [--help] [--version] [opções do Qt]", "só tem o display Wayland “wayland-1”"},
    };
    for (const Case &c : cases) {
        const Language language(c.language);
        ASSERT_EQ(language.name(), c.language);
        char *buf = nullptr;
        size_t len = 0;
        std::FILE *out = open_memstream(&buf, &len);
        const char *argv[] = {"dulbet", "--help"};
        EXPECT_EQ(answerInfoOption(2, argv, out, language), 0);
        std::fclose(out);
        const std::string help(buf, len);
        free(buf);
        EXPECT_EQ(help.substr(0, help.find('\n')), c.usage);
        // The options themselves are not translated.
        EXPECT_NE(help.find("  --version  "), std::string::npos) << help;

        const char *args[] = {"dulbet"};
        const std::string line = choosePlatform(1, args, {nullptr, nullptr, "wayland-1"}, language).error;
        EXPECT_EQ(line.rfind("dulbet: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.noX11), std::string::npos) << line;
    }
}

// A quiz shows a picture and asks for its Esperanto word among a few; the
// picture's name, in no language, may hold any of the words offered.
class PictureNamesTest : public dulbet::testing::LessonOnScreen {
protected:
    // The names of the pictures on screen n, as assistive technology reads them.
    std::map<std::string, QString> pictureNames(int n)
    {
        std::map<std::string, QString> names;
        for (const Element &e : lesson.screen(n).elements())
            if (e.kind() == Kind::PictureBox) {
                QObject *w = window(n)->findChild<QWidget *>(QString::fromStdString(e.name()));
                QAccessibleInterface *a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
                names[e.name()] = a ? a->text(QAccessible::Name) : QString();
            }
        return names;
    }
    // The Esperanto words offered on screen n, the revealed answer once more.
    QStringList quizWords(int n)
    {
        QStringList words;
        for (const Element &e : lesson.screen(n).elements())
            if (e.kind() == Kind::Panel && e.isEsperanto())
                words << QString::fromStdString(e.text());
        words.removeDuplicates();
        return words;
    }
};

TEST_F(PictureNamesTest, NoPictureOnAQuizGivesAwayItsWordInAnyLanguage)
{
    const int quizzes[] = {12, 13};
    std::map<int, std::map<std::string, QString>> english;
    for (int n : quizzes)
        english[n] = pictureNames(n);
    for (const QString &name : QStringList{""} + spoken) {
        Language language(name);
        ASSERT_EQ(language.name(), name);
        language.install();
        for (int n : quizzes) {
            const QStringList words = quizWords(n);
            ASSERT_FALSE(words.isEmpty()) << n;
            for (const auto &[element, picture] : pictureNames(n)) {
                const std::string where = name.toStdString() + " " + element + ": " + picture.toStdString();
                EXPECT_FALSE(picture.isEmpty()) << where;
                // The translation is the one in use, not the English name again.
                if (!name.isEmpty()) {
                    EXPECT_NE(picture, english[n][element]) << where;
                }
                for (const QString &word : words)
                    EXPECT_FALSE(picture.contains(word, Qt::CaseInsensitive)) << where << " holds " << word.toStdString();
            }
        }
    }
}

} // namespace
