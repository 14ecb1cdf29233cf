/*
 * Names check_journal as the check that this fuzz target runs.
 */
#include "fuzz/target.h"

PENLARK_FUZZ_TARGET(penlark::fuzz::check_journal)
