#include "error_box.h"

#include <QMessageBox>

namespace mezamerun::ui {

void showErrorBox(QWidget* parent, std::string_view message)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(core::kApplicationTitle),
                    QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())) + QStringLiteral("."),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

} // namespace mezamerun::ui
