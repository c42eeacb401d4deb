// The boot prelude. Values, to and is, increments, file loading with
// markers, vocabularies and namespaces, the search-order words and the
// listing words, defined in script code over the native core.
#include "src/forth_global_prelude.h"

// Gives the interpreter script definitions that it compiles from top to bottom, so each word may
// use only native words and those defined above it. Order matters most around ': is and '_ capture
// the native one before it is redefined as an immediate word that acts by compile state. Loading
// runs from load through _load and $load, which calls $anew and then gives $loadfile the path from
// $filepath; with an empty cwd, "a" becomes "/a", whose slash data_path strips. $namespace turns
// "sys" into the immediate word sys{, which pushes and selects that vocabulary until } restores
// the previous one; words and $vwords share its wcount.
const char forth_prelude_text[] = R"AF(
-1 constant true
0 constant false
: value constant ;
: $value $constant ;
: (is) >body ! ;
: var variable last >body ! ;
: is compile? if ' postpone literal postpone (is) else ' (is) then ; immediate
: to postpone is ; immediate
: ++ >body dup @ 1+ swap ! ;
: -- >body dup @ 1- swap ! ;
: +! >body dup @ rot + swap ! ;
: -! >body dup @ rot - swap ! ;
: *! >body dup @ rot * swap ! ;
: /! >body dup @ rot / swap ! ;
: $filepath cwd "/" $cat swap $cat ;
: $filesize $filepath $filesize ;
: anew "** DON'T USE anew ANYMORE, " type token type " ***" type (abort) ;
: exists? find if drop 1 else 0 then ;
: $load dup $anew $filepath $loadfile ;
: print type cr ;
: _load "LOADING " type dup type cr dup $load "  LOADED " type type cr ;
: load token _load ;
: load? token dup $filesize if _load else drop then ;
: voccheck current@ dup if 142 emit " WITHIN " type >name type ", " type else drop then ;
: $usesload voccheck "uses " type _load ;
: $uses dup exists? if drop else $usesload then ;
: uses token $uses ;
: only voc.clear ;
: also voc.depth if 0 voc.pick voc.push then ;
: previous voc.depth if voc.pop drop then ;
: definitions voc.depth if 0 voc.pick current! else current.clear then ;
: vocabulary variable last dup >body ! does> @ previous voc.push ;
: voc variable last dup >body ! immediate does> @ dup previous voc.push current! ;
: $namespace "{" $cat $create last dup >body ! immediate does> @ dup voc.push current! ;
: namespace token $namespace ;
namespace sys
: voc{ token dup "{" $cat exists? 0= if dup $namespace then "{" $cat $handle execute ; immediate
: space 32 emit ;
: order "CONTEXT: " type voc.depth for voc.depth i - voc.pick >name type space next cr
  "COMPILE: " type current@ dup if >name type space else drop then cr ;
: ['] ' postpone literal ; immediate
: '_ ' ;
: ' compile? if postpone ['] else '_ then ; immediate
: { also definitions ; immediate
: } previous definitions ; immediate
"words" constant eval-buf
: ev eval-buf evaluate ;
: vpath >voc dup if dup recurse swap >name $cat "/" $cat else drop "/" then ;
: 'which dup vpath type >name type ;
: which '_ 'which cr ;
: in? in.off in.len < ;
sys{ 0 value wcount }
: words sys{ 0 to wcount v@ first
  begin dup while
    2dup >voc v= if dup >name dup $len if type "  " type wcount 1+ to wcount else drop then then
    nextword
  repeat 2drop cr wcount type " words " type } ;
: spaces dup 0 > if for space next else drop then ;
: in?token
  begin in? if in.src 0 $asc dup 0 > swap 33 < and else 0 then while getchar drop repeat
  in? if token else "" then ;
: $vwords sys{ 0 to wcount first
  begin dup while
    dup >name 2 pick $strstr $len if dup 'which "  " type wcount 1+ to wcount then
    nextword
  repeat 2drop cr wcount type " words " type } ;
: vwords in?token $vwords ;
)AF";

// The native words, among them $cat and $loadfile, must already be registered in sys, because the
// definitions look them up while compiling. Run it once per system: on a second pass ' would
// already be immediate, so in ": '_ ' ;" it would take the ; as its operand.
int forth_global_prelude_run(fs_system *sys) { return fs_evaluate(sys, forth_prelude_text); }
