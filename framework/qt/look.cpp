#include "framework/qt/look.h"

#include <QFontDatabase>
#include <QStringList>
#include <map>
#include <mutex>

namespace dulbet::look {

namespace {

// Those that stand in for a family of the lesson that is not installed, best
// first: Carlito has Calibri's metrics; DejaVu Sans is what fontconfig gives
// for Tahoma on a Debian desktop.
QStringList standIns(const QString &family)
{
    if (family == QLatin1String("Calibri"))
        return {QStringLiteral("Carlito")};
    if (family == QLatin1String("Tahoma"))
        return {QStringLiteral("DejaVu Sans")};
    return {};
}

// The families a font of the lesson asks for: the one of them that is
// installed, alone, when there is one. Asked by a name it does not know, Qt
// has fontconfig sort every font on the system for what might stand in
// (several milliseconds at start, for each family and style); asked by an
// installed one, it takes that at once. When none is installed, all of them,
// and fontconfig finds what it can.
QStringList families(const std::string &family)
{
    static std::mutex m;
    static std::map<std::string, QStringList> found;
    std::lock_guard lock(m);
    auto it = found.find(family);
    if (it != found.end())
        return it->second;
    const QString wanted = QString::fromStdString(family);
    QStringList asked = QStringList{wanted} + standIns(wanted);
    const QStringList installed = QFontDatabase::families();
    for (const QString &name : asked)
        if (installed.contains(name, Qt::CaseInsensitive)) {
            asked = {name};
            break;
        }
    return found.emplace(family, asked).first->second;
}

} // namespace

QFont font(const Font &f)
{
    QFont q;
    q.setFamilies(families(f.family));
    q.setPixelSize(f.pixels);
    q.setItalic(f.italic);
    return q;
}

} // namespace dulbet::look
