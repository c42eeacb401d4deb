// Fixed look counts (sprites per style: 2, bodies 20), so look rows read as
// numbers: male head 4, body 4, hair 2, hat 3, glasses 1, beard 3; female
// head 3, body 3, hair 5, hat 2, glasses 1, no beard; skin 7 colours, hair 5.
// The sheets' own counts come back with restore.
#pragma once
#include <cstdint>
#include <vector>

#include "src/graphics.h"

namespace kit {

class FixedLooks {
public:
    void set();
    void restore();

private:
    struct Kept {
        int32_t *field;
        int32_t value;
    };
    std::vector<Kept> kept_;
    uint32_t skin_ = 0, hair_ = 0;
};

inline void FixedLooks::set() {
    const Kept looks[] = {
        {&female_head_parts, 6},     {&female_head_parts_extra, 4},  {&male_head_parts, 8},
        {&male_head_parts_extra, 6}, {&female_hair_parts, 10},       {&female_hair_parts_extra, 2},
        {&male_hair_parts, 4},       {&male_hair_parts_extra, 2},    {&female_hat_parts, 4},
        {&female_hat_parts_extra, 0}, {&male_hat_parts, 6},          {&male_hat_parts_extra, 0},
        {&female_glasses_parts, 2},  {&female_glasses_parts_extra, 2}, {&male_glasses_parts, 2},
        {&male_glasses_parts_extra, 2}, {&female_body_parts, 60},    {&female_body_parts_extra, 40},
        {&male_body_parts, 80},      {&male_body_parts_extra, 20},   {&male_beard_parts, 6},
        {&male_beard_parts_extra, 4},
    };
    kept_.clear();
    for (const Kept &l : looks) {
        kept_.push_back({l.field, *l.field});
        *l.field = l.value;
    }
    skin_ = skin_pal[0];
    hair_ = hair_pal[0];
    skin_pal[0] = 7;
    hair_pal[0] = 5;
}

inline void FixedLooks::restore() {
    for (const Kept &l : kept_) *l.field = l.value;
    kept_.clear();
    skin_pal[0] = skin_;
    hair_pal[0] = hair_;
}

}  // namespace kit
