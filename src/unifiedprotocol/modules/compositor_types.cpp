/*
 * Converts the compositor enumerations to and from their wire texts. Each table lists the texts in
 * the order of the enumerators, so an entry's index is the number held in memory. The public
 * functions pick a table and leave the work to two templates, one indexing by number and one
 * searching by text.
 */
#include "unifiedprotocol/modules/compositor_types.h"

namespace unifiedprotocol {

namespace {

// Constant tables: nothing is built at run time, so any thread may use them.
const char* const kEncryptionTexts[] = {"INVALID", "NULL", "SALSA20"};
// Reordering or inserting a text shifts the number of those behind it; change the enumeration in
// step.
const char* const kLayoutTexts[] = {"auto", "full", "quadrant1", "quadrant2", "quadrant3", "quadrant4"};
const char* const kSourceStateTexts[] = {"connected", "visible", "sharing"};
const char* const kSourceTypeTexts[] = {"audio/video", "slideShow"};
const char* const kTransitionTexts[] = {"auto", "none", "fade", "dissolve",
                                        "slideLeft", "slideRight", "slideUp", "slideDown"};

// N is deduced from the table, so the bound follows its length. With the three encryption texts, 2
// gives "SALSA20", while 3 and -1 give the empty text.
template <size_t N>
std::string toText(const char* const (&table)[N], int32_t value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : std::string();
}

// The comparison is exact and case-sensitive: "full" gives 1 from the layout table, "Full" gives
// the fallback. The search begins at index first, so earlier entries can't be matched.
template <size_t N>
int32_t fromText(const char* const (&table)[N], const std::string& text, int32_t first, int32_t fallback)
{
    for (size_t i = static_cast<size_t>(first); i < N; ++i)
        if (text == table[i])
            return static_cast<int32_t>(i);
    return fallback;
}

} // namespace

std::string encryptionTypeToString(EncryptionType type)
{
    return toText(kEncryptionTexts, type);
}

EncryptionType stringToEncryptionType(const std::string& text)
{
    return static_cast<EncryptionType>(fromText(kEncryptionTexts, text, ENCRYPTION_NULL, ENCRYPTION_INVALID));
}

std::string layoutOptionToString(LayoutOption option)
{
    return toText(kLayoutTexts, option);
}

LayoutOption stringToLayoutOption(const std::string& text)
{
    return static_cast<LayoutOption>(fromText(kLayoutTexts, text, 0, LAYOUT_AUTO));
}

std::string sourceStateToString(SourceState state)
{
    return toText(kSourceStateTexts, state);
}

SourceState stringToSourceState(const std::string& text)
{
    return static_cast<SourceState>(fromText(kSourceStateTexts, text, 0, SOURCE_STATE_CONNECTED));
}

std::string sourceTypeToString(SourceType type)
{
    return toText(kSourceTypeTexts, type);
}

SourceType stringToSourceType(const std::string& text)
{
    return static_cast<SourceType>(fromText(kSourceTypeTexts, text, 0, SOURCE_TYPE_SLIDE_SHOW));
}

std::string transitionToString(TransitionType transition)
{
    return toText(kTransitionTexts, transition);
}

TransitionType stringToTransition(const std::string& text)
{
    return static_cast<TransitionType>(fromText(kTransitionTexts, text, 0, TRANSITION_AUTO));
}

} // namespace unifiedprotocol
