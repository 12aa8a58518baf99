#include "radio_group.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace mezamerun::ui {

namespace {

void followCheck(QAbstractButton* item)
{
    item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

void tabStopsAtCheckedItemOnly(QButtonGroup* group)
{
    for (QAbstractButton* item : group->buttons()) {
        followCheck(item);
        QObject::connect(item, &QAbstractButton::toggled, item, [item] { followCheck(item); });
    }
}

} // namespace mezamerun::ui
