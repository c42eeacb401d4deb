// Puts every thing in use at the head of its spatial bucket, in slot order,
// as the mission's thing pass does, for tests that walk the buckets.
#pragma once

void test_rebuild_buckets();
