// Fuzz target for sprite files: the check and append into a fresh area, then look-up and the
// conversion of every sprite's image and mask, plain and greyed, into bitmaps of exactly the
// size the plan gives.
#include <cstdint>
#include <vector>

#include "toolkit/base/memory.h"
#include "toolkit/base/pixels.h"
#include "toolkit/base/sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SpriteArea *area = nullptr;
    if (mem_block_alloc(&area, 256))
        return 0;
    *area = {256, 0, 16, 16};
    // A copy on the heap of exactly the input's size, as a resource would be.
    std::vector<uint8_t> file(data, data + size);
    if (!sprite_area_append(&area, file.data(), static_cast<long>(size))) {
        sprite_find(area, "discdir");
        char *base = reinterpret_cast<char *>(area);
        int32_t offset = area->first;
        for (int i = 0; i < area->count; i++) {
            const SpriteHeader *s = reinterpret_cast<const SpriteHeader *>(base + offset);
            for (bool greyed : {false, true}) {
                static SpritePlan plan;
                if (!pixels_plan(s, greyed, &plan))
                    __builtin_trap();   // the check refuses unsupported sprites
                std::vector<uint8_t> image(static_cast<size_t>(plan.row_bytes) * plan.height);
                pixels_convert_image(s, &plan, image.data());
                if (plan.masked) {
                    uint32_t table[256];
                    pixels_mask_table(&plan, table);
                    std::vector<uint8_t> mask(static_cast<size_t>(plan.mask_row_bytes) * plan.height);
                    pixels_convert_mask(s, &plan, mask.data());
                }
            }
            offset += s->next;
        }
    }
    mem_block_free(&area);
    return 0;
}
