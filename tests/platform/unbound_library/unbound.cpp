// A library one of whose functions calls a function that none of the
// libraries it brings has: as a library whose dependency lost a symbol.
extern "C" int quillon_test_missing_function();

extern "C" int quillon_test_calls_missing()
{
    return quillon_test_missing_function() + 1;
}
