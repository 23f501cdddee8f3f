// The zero term and the resets: which series they empty, and that they fill the whole capacity.
#include <gtest/gtest.h>

#include "store/UnRowLow.h"
#include "store/unallvar.h"
#include "store/unrowini.h"
#include "testsupport.h"

// Checks the zero term and the two resets by first planting nonzero terms and counts, then looking
// at what is left. ISRECNUL compares with literal zeros and 'C', not with RECNUL, so a wrong
// RECNUL cannot vouch for itself. The reset cases call FRESHSTORE first, because they write
// straight into the buffers, up to the last entry.
static bool ISRECNUL(const TROWVAR &T)
{
    return T.NPA == 0 && T.NPB == 0 && T.AMP == 0.0L && T.FCS == 'C' &&
           std::all_of(T.MEC.V, T.MEC.V + 6, [](int8_t v) { return v == 0; }) &&
           std::all_of(T.MAR.V, T.MAR.V + 6, [](int8_t v) { return v == 0; });
}

TEST(RECNULLO, ZeroTermIsACosineWithAllFieldsZero)
{
    RECNUL = TERM(5.0L, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}, 'S');
    RECNUL.NPA = 7;
    RECNULLO();
    EXPECT_TRUE(ISRECNUL(RECNUL));
    EXPECT_EQ(RECNUL.FCS, 'C');
}

TEST(ROWTRENUL, EmptiesResultAndAuxiliaryOnlyOverTheWholeCapacity)
{
    FRESHSTORE();
    const TROWVAR t = TERM(2.5L, {1}, {0, 1}, 'S');
    for (TROWPTR *r : {&ROWONE, &ROWTWO, &ROWTRE, &ROWAUX}) {
        (*r)[1] = t;
        (*r)[r->CAP] = t;
    }
    MECONE = 1;
    MECTWO = 1;
    MECTRE = 1;
    MECAUX = 1;
    ROWTRENUL();
    EXPECT_EQ(MECTRE, 0);
    EXPECT_EQ(MECAUX, 0);
    // First, second, middle and last entry stand for the whole buffer; only the first lies within
    // the old count of 1.
    for (const TROWPTR *r : {&ROWTRE, &ROWAUX})
        for (int32_t k : {1, 2, r->CAP / 2, r->CAP}) EXPECT_TRUE(ISRECNUL((*r)[k])) << k;
    // The two factors must survive: their counts, a counted term, and the one planted at the last
    // entry, beyond the count.
    EXPECT_EQ(MECONE, 1);
    EXPECT_EQ(MECTWO, 1);
    EXPECT_EQ(ROWONE[ROWONE.CAP].AMP, 2.5L);
    EXPECT_EQ(ROWTWO[1].FCS, 'S');
}

TEST(ROWNULLO, EmptiesAllNineSeries)
{
    FRESHSTORE();
    // Rows and counts are paired by index, so both lists must keep the same order.
    TROWPTR *rows[] = {&ROWONE, &ROWTWO, &ROWTRE, &ROWFUR, &ROWFIV, &ROWSIX, &ROWAUX, &ROWTMP, &ROWCOH};
    int32_t *counts[] = {&MECONE, &MECTWO, &MECTRE, &MECFUR, &MECFIV, &MECSIX, &MECAUX, &MECTMP, &MECCOH};
    for (int i = 0; i < 9; ++i) {
        (*rows[i])[rows[i]->CAP] = TERM(1.0L, {1}, {1});
        *counts[i] = 3;
    }
    ROWNULLO();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(*counts[i], 0) << i;
        EXPECT_TRUE(ISRECNUL((*rows[i])[rows[i]->CAP])) << i;
    }
}
