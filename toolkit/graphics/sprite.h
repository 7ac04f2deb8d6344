// The task's sprite area and the loading of the program's sprite file into it.
#ifndef TF_TOOLKIT_GRAPHICS_SPRITE_H
#define TF_TOOLKIT_GRAPHICS_SPRITE_H

#include "toolkit/core/error.h"

ErrorBlock *sprite_area_create(void);
// Appends the sprites of the program's resource of type "Sprites" with that name; a missing
// resource is no error.
ErrorBlock *sprites_load(const char *name);

#endif
