#include "ui/error_box.h"

#include <QMessageBox>

namespace ui {

void showErrorBox(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kErrorCaption), message,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // A name from a page or an archive may hold markup; it is shown, never rendered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace ui
