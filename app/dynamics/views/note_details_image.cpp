#include "app/dynamics/views/note_details_image.h"

#include <QVBoxLayout>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"

NoteDetailsImage::NoteDetailsImage(std::int64_t id, const std::optional<DynamicsDetailEntity> &record,
                                   QWidget *parent)
    : QWidget(parent), m_id(id), m_vm(new NoteDetailsImageVm(this))
{
    setObjectName(QStringLiteral("NoteDetailsImage"));
    m_section = new NoteCommentSection(m_vm, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_section);
    connect(m_vm, &NoteDetailsImageVm::composerRequested, this, &NoteDetailsImage::openComposer);
    connect(m_vm, &NoteDetailsImageVm::composerCloseRequested, this, &NoteDetailsImage::closeComposer);
    startDetached(m_vm->onInit(id, record, this), "NoteDetailsImage.onInit");
}

NoteDetailsImage::~NoteDetailsImage() = default;

void NoteDetailsImage::openComposer()
{
    if (m_composer)
        return;
    m_composer = new CommentComposer(m_vm);
    startDetached(Navigator::showBottomSheet(this, m_composer), "comment composer");
}

void NoteDetailsImage::closeComposer()
{
    if (!m_composer)
        return;
    if (Navigator *nav = Navigator::maybeOf(m_composer))
        nav->removeRoute(m_composer);
}
