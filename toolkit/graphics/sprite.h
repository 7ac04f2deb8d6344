// The task's sprite area and the loading of the program's sprite file into it.
#ifndef TF_TOOLKIT_GRAPHICS_SPRITE_H
#define TF_TOOLKIT_GRAPHICS_SPRITE_H

#include "toolkit/core/error.h"

ErrorBlock *sprite_area_create(void);
// With a null directory the file is the program's resource of type "Sprites"; a missing
// resource is no error.
ErrorBlock *sprites_load(const char *directory, const char *name);

#endif
