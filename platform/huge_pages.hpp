// Large blocks of memory asked to be backed by huge pages where the system has
// them (Linux's transparent huge pages). The first write to each 4 KiB page of
// memory fresh from the system is a page fault, and on a virtual machine a fault
// can cost more than the work done with the page: writing 4 MiB of fresh memory
// once took about 13 ms of processor time on the machine this was measured on,
// 0.4 ms in 2 MiB pages. Pixel buffers and region span lists of whole pictures
// are that large. Internal to platform/.
#pragma once

#include <cstddef>

namespace platform::detail {

inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

// Advises the whole huge pages inside BLOCK; blocks smaller than two huge pages,
// and systems without the advice, are left as they are. Only a hint: nothing
// about the memory's contents or lifetime changes.
void advise_huge_pages(void* block, std::size_t bytes);

}  // namespace platform::detail
