// The task sprite area, which the toolkit's icons paint from for the life of the task, and
// its filling from the program's sprite resource or a sprite file.
#ifndef TF_TOOLKIT_SERVICES_SPRITE_TASK_H
#define TF_TOOLKIT_SERVICES_SPRITE_TASK_H

#include "toolkit/base/error.h"
#include "toolkit/base/sprite.h"

// The task's sprite area, which icons paint from; null before sprite_area_create.
SpriteArea *sprite_area_task(void);
// Makes the task sprite area: 256 bytes holding no sprites.
[[nodiscard]] ErrorBlock *sprite_area_create(void);
// Appends the sprites of a sprite file: with a null directory the program's resource of type
// "Sprites" of that name (a missing resource is no error), else the file directory\name.
[[nodiscard]] ErrorBlock *sprite_load_all(const char *directory, const char *name);

#endif
