// Dumping atom containers as an indented tree with the bytes of leaf atoms.
#include <cstdio>
#include <cstdlib>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_conversions.h"
#include "mvu_utils/nr_print.h"
#include "toolbox/memory.h"

namespace {

// A failure report whose operation text is formatted first.
void reportNumbered(const char *file, int line, const char *format, int n, long code) {
    // Calls nr_report_error directly, since NR_REPORT would log the place of this helper instead
    // of the caller's. When no text could be made, the unformatted one is logged.
    char *text = nr_sprintf(format, n);
    nr_report_error(file, line, text ? text : format, code);
    std::free(text);
}

} // namespace

// The first line gets no indent because the caller has already printed a label in front of it. A
// count of 20 gives a line of 16 bytes and one of 4; a count of 0 prints nothing, not even a line
// end.
int r_dump_hex(int indent, long count, const unsigned char *bytes) {
    if (!bytes)
        return 0;
    long pos = 0;
    while (pos < count) {
        long n = count - pos < 16 ? count - pos : 16;
        for (long i = 0; i < n; ++i)
            std::printf("%02x ", bytes[pos + i]);
        // Each missing byte takes three blanks, as wide as a printed one, so the bar of a short
        // last line stays in its column.
        for (long i = n; i < 16; ++i)
            std::fputs("   ", stdout);
        std::fputs("| ", stdout);
        for (long i = 0; i < n; ++i) {
            unsigned char c = bytes[pos + i];
            std::putchar(c < 32 || c > 126 ? '.' : c);
        }
        std::putchar('\n');
        pos += n;
        if (pos < count) {
            std::fputs("+ ", stdout);
            for (int i = 0; i < indent; ++i)
                std::putchar(' ');
        }
    }
    return 0;
}

// Walks the tree depth first; an atom without children gives its own depth. A top level at 0 whose
// 'moov' holds a 'trak' gives 2.
int r_find_child_depth(QTAtomContainer container, QTAtom atom, int depth) {
    int greatest = depth;
    (void)QTCountChildrenOfType(container, atom, 0);
    int last = 0;
    QTAtom child = 0;
    for (;;) {
        // Child 0 asks for the first child, and 0 comes back after the last one.
        OSErr err = QTNextChildAnyType(container, atom, child, &child);
        last = err;
        if (err) {
            NR_REPORT("could not get next child", err);
            break;
        }
        if (!child)
            break;
        int d = r_find_child_depth(container, child, depth + 1);
        last = d;
        if (d > greatest)
            greatest = d;
    }
    return last < 0 ? last : greatest;
}

// Prints the atom's own line, then calls itself for the children one level deeper. A negative
// result ends the walk and is reported again by each level above.
int r_show_atom_level(QTAtomContainer container, QTAtom atom, int depth) {
    QTAtomType type = 0;
    QTAtomID id = 0;
    OSErr err = QTGetAtomTypeAndID(container, atom, &type, &id);
    if (err) {
        NR_REPORT("could not get atom type", err);
        return err;
    }
    short children = QTCountChildrenOfType(container, atom, 0);
    std::fputs("+ ", stdout);
    for (int i = 0; i < depth; ++i)
        std::putchar('.');
    char *typeText = o2c(type);
    std::printf("%s[%d]: ", typeText ? typeText : "????", int(id));
    std::free(typeText);
    if (children == 0) {
        long size = 0;
        Ptr data = nullptr;
        err = QTGetAtomDataPtr(container, atom, &size, &data);
        if (err) {
            NR_REPORT("could not get atom data ptr", err);
            return err;
        }
        // Nine columns cover a four-character type and "[1]: ", so with a one-digit id the later
        // hex lines start right under the first.
        if (size && data)
            r_dump_hex(depth + 9, size, reinterpret_cast<const unsigned char *>(data));
        else
            std::fputs("-\n", stdout);
    } else {
        std::printf("(%d children)\n", int(children));
    }
    // The number in "could not load child" is the child's position, 1 first.
    int result = 0;
    QTAtom child = 0;
    // A leaf gets here too: its first step finds no child and the result is 0.
    for (int position = 1;; ++position) {
        err = QTNextChildAnyType(container, atom, child, &child);
        result = err;
        if (err) {
            reportNumbered(__FILE__, __LINE__, "could not load child %d", position, err);
            return err;
        }
        if (!child)
            break;
        result = r_show_atom_level(container, child, depth + 1);
        if (result < 0) {
            reportNumbered(__FILE__, __LINE__, "could not show level %d", depth + 1, result);
            return result;
        }
    }
    return result;
}

int r_show_atom_contents(QTAtomContainer container) {
    // Atom data is read through pointers into the container, so the lock has to hold until the
    // whole tree is printed.
    OSErr err = QTLockContainer(container);
    if (err) {
        NR_REPORT("could not lock container", err);
        QTUnlockContainer(container);
        return err;
    }
    nr_print_int("depth", r_find_child_depth(container, kParentAtomIsContainer, 0));
    Size size = GetHandleSize(container);
    nr_print_int("file size", size > 2147483647 ? 2147483647 : int(size));
    int result = r_show_atom_level(container, kParentAtomIsContainer, 0);
    if (result < 0)
        NR_REPORT("could now show atom", result);
    QTUnlockContainer(container);
    return result;
}
