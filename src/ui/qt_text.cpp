/*
 * Converts between the engine's CP1251 byte strings and Qt's QString by going through UTF-8 with
 * the platform code-page helpers.
 */
#include "ui/qt_text.h"

#include <QDir>

#include "platform/code_page.h"
#include "platform/display_text.h"

namespace ui {

QString fromEngine(std::string_view cp1251)
{
    return QString::fromStdString(platform::cp1251ToUtf8(cp1251));
}

QString displayText(std::string_view cp1251)
{
    return fromEngine(platform::escapeControls(cp1251));
}

std::string toEngine(const QString& text)
{
    // QString::toStdString yields UTF-8, which utf8ToCp1251 then narrows to one byte per
    // character.
    return platform::utf8ToCp1251(text.toStdString());
}

QString displayPath(std::string_view enginePath)
{
    QString path = fromEngine(enginePath);
    // On "/" systems, "dir\sub\a.txt" becomes "dir/sub/a.txt"; on Windows the path is returned
    // unchanged.
    if (QDir::separator() == QLatin1Char('/'))
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace ui
