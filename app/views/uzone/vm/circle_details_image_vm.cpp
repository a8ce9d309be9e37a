/*
 * Switches the shared post-detail view-model to the circle behaviour by handing its base
 * constructor a flavour with four switches set.
 */
#include "app/views/uzone/vm/circle_details_image_vm.h"

NoteDetailsImageVm::Flavour CircleDetailsImageVm::circleFlavour()
{
    Flavour flavour;
    flavour.announcesGonePost = false;
    flavour.sharesCommentTotal = true;
    flavour.oneToggleAtATime = true;
    flavour.browsesPageIdWithoutPost = true;
    return flavour;
}

CircleDetailsImageVm::CircleDetailsImageVm(QObject *parent) : NoteDetailsImageVm(circleFlavour(), parent) {}
