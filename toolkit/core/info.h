// The Info window: the toolkit's own template set, which holds the Info window's template.
#ifndef TF_TOOLKIT_CORE_INFO_H
#define TF_TOOLKIT_CORE_INFO_H

#include "toolkit/core/error.h"

// Task start-up's last step: registers and loads the toolkit's templates.
ErrorBlock *info_templates_load(void);

#endif
