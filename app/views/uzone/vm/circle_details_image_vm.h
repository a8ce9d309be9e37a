#pragma once

#include "app/dynamics/vm/note_details_image_vm.h"

// The state behind one open circle post page: the post detail view-model with the circle's ways. The lists
// learn the comment count (DynamicsAllEvent) after the reload of a post they gave and after each comment; a
// post the view record says is gone closes the page without announcing a deletion; a like or collect pressed
// while its request runs does nothing.
class CircleDetailsImageVm : public NoteDetailsImageVm {
    Q_OBJECT
public:
    explicit CircleDetailsImageVm(QObject *parent = nullptr);

    static Flavour circleFlavour();
};
