// Every package type on every picture an operator meets gives exactly the
// rectangle, centre offsets and angle correction it gave before the
// recognisers' work was trimmed for speed: the table below was taken from
// the plain version (hexadecimal, so that a changed last bit shows), and
// taken again when dark parts came to be opened after the inversion and
// every result came to be checked against the square's outline (rows of
// leads on four sides now report the outline's finer centre and turn; the
// four-sided leads on pictures 1 (1.3 degrees off before) and 4 are
// refused), and again when the triode came to report its leads' own centres
// and the C10X16 the outline's turn (both up to half a degree closer to the
// drawn part), and the four-sided leads on pictures 1 and 4 came to be
// found (the outline held to the leads' rows, within 0.05 degrees), and
// again when the KSD42 came to count every lead as large as its eighth
// largest (its ten leads of one size: pictures 2, 3 and 5 up to 0.03 mm and
// 0.26 degrees closer to the drawn part), and again when the G5NB came to
// report the middle of its two corner pads' own centres (up to 0.06 mm
// closer to the drawn part, where the whole-pixel middle of their rounded
// centres was taken).
#include <gtest/gtest.h>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/vision/PackageScenes.h"
#include "vision/PartRecognizers.h"

using namespace smt::vision;

namespace {

struct Expected {
  size_t condition, package;
  float cx, cy, w, h, angle;
  double dX, dY, dA;
};

const Expected kExpected[] = {
     {0, 0, 0x1.95ffbcp+8, 0x1.8c0146p+8, 0x1.9abb12p+6, 0x1.06affp+8, -0x1.38080ep+6, -0x1.332599999999ap-2, 0x1.9917333333333p-3, -0x1.7fbf9p+3},
     {0, 1, 0x1.96p+8, 0x1.8cp+8, 0x1.e15a1cp+6, 0x1.e0b756p+7, 0x1.7ff31ap+3, -0x1.3333333333333p-2, 0x1.999999999999ap-3, -0x1.7ff31ap+3},
     {0, 2, 0x1.95ffbcp+8, 0x1.8c0146p+8, 0x1.9abb12p+6, 0x1.06affp+8, 0x1.7fbf88p+3, -0x1.332599999999ap-2, 0x1.9917333333333p-3, -0x1.7fbf88p+3},
     {0, 3, 0x1.96p+8, 0x1.8cp+8, 0x1.90e624p+7, 0x1.90e624p+7, 0x1.83084p+3, -0x1.3333333333333p-2, 0x1.999999999999ap-3, -0x1.83084p+3},
     {0, 4, 0x1.96013ap+8, 0x1.8c0536p+8, 0x1.401732p+8, 0x1.401732p+8, 0x1.7fc30ap+3, -0x1.3372p-2, 0x1.9784p-3, -0x1.7fc30ap+3},
     {0, 5, 0x1.95fd1cp+8, 0x1.8bff62p+8, 0x1.043158p+9, 0x1.e17db4p+8, -0x1.37fda6p+6, -0x1.329f333333333p-2, 0x1.99d8ccccccccdp-3, -0x1.8012dp+3},
     {0, 6, 0x1.95fd1cp+8, 0x1.8bff62p+8, 0x1.043158p+9, 0x1.e17db4p+8, -0x1.37fda6p+6, -0x1.329f333333333p-2, 0x1.99d8ccccccccdp-3, -0x1.8012dp+3},
     {0, 7, 0x1.96p+8, 0x1.8bfffep+8, 0x1.03757ep+9, 0x1.03757ep+9, -0x1.37f43ep+6, -0x1.3333333333333p-2, 0x1.999a666666666p-3, -0x1.805e1p+3},
     {0, 8, 0x1.96p+8, 0x1.8bfffep+8, 0x1.e0853ep+8, 0x1.e0853ep+8, -0x1.37f44p+6, -0x1.3333333333333p-2, 0x1.999a666666666p-3, -0x1.805ep+3},
     {0, 9, 0x1.960002p+8, 0x1.8c0002p+8, 0x1.e17a56p+8, 0x1.e17a54p+8, -0x1.380144p+6, -0x1.333399999999ap-2, 0x1.9998ccccccccdp-3, -0x1.7ff5ep+3},
     {0, 10, 0x1.960002p+8, 0x1.8c0002p+8, 0x1.e190cap+8, 0x1.e190cap+8, -0x1.380144p+6, -0x1.333399999999ap-2, 0x1.9998ccccccccdp-3, -0x1.7ff5ep+3},
     {0, 11, 0x1.9601a8p+8, 0x1.8bf83p+8, 0x1.e18a4ep+8, 0x1.e17a5p+8, -0x1.37f43ep+6, -0x1.3388p-2, 0x1.9cb999999999ap-3, -0x1.805e1p+3},
     {0, 12, 0x1.960002p+8, 0x1.8cp+8, 0x1.fd4346p+8, 0x1.fd4346p+8, -0x1.380144p+6, -0x1.333399999999ap-2, 0x1.999999999999ap-3, -0x1.7ff5ep+3},
     {0, 13, 0x1.960002p+8, 0x1.8cp+8, 0x1.e080fp+7, 0x1.e080eep+7, 0x1.81f632p+3, -0x1.333399999999ap-2, 0x1.999999999999ap-3, -0x1.81f632p+3},
     {0, 14, 0x1.960002p+8, 0x1.8cp+8, 0x1.044708p+9, 0x1.e17db4p+8, -0x1.37fda6p+6, -0x1.333399999999ap-2, 0x1.999999999999ap-3, 0x1.37fda6p+6},
     {0, 15, 0x1.96083p+8, 0x1.8c01dp+8, 0x1.3fe1fep+8, 0x1.3fe1fep+8, 0x1.7fd57cp+3, -0x1.34d6666666666p-2, 0x1.98ep-3, -0x1.7fd57cp+3},
     {0, 16, 0x1.9602dap+8, 0x1.8c02b6p+8, 0x1.8fb66p+8, 0x1.8e86fcp+7, 0x1.7f8218p+3, -0x1.33c5333333333p-2, 0x1.9884p-3, -0x1.7f8218p+3},
     {0, 17, 0x1.96p+8, 0x1.8cp+8, 0x1.e1a9eep+6, 0x1.e1a9eep+6, 0x1.8012ccp+3, -0x1.3333333333333p-2, 0x1.999999999999ap-3, -0x1.8012ccp+3},
     {1, 0, 0x1.22ff16p+8, 0x1.3a009ap+8, 0x1.3e4a84p+7, 0x1.f83b4ap+5, -0x1.0c1dfap+5, 0x1.ccfb99999999ap-2, -0x1.6675ccccccccdp-1, 0x1.0c1dfap+5},
     {1, 1, 0x1.23p+8, 0x1.3ap+8, 0x1.209b64p+7, 0x1.2179ep+6, -0x1.0c32cap+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0c32cap+5},
     {1, 2, 0x1.22ff16p+8, 0x1.3a009ap+8, 0x1.3e4a84p+7, 0x1.f83b4ap+5, -0x1.0c1dfap+5, 0x1.ccfb99999999ap-2, -0x1.6675ccccccccdp-1, 0x1.0c1dfap+5},
     {1, 3, 0x1.23p+8, 0x1.3ap+8, 0x1.df442p+6, 0x1.df442p+6, -0x1.0b6604p+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0b6604p+5},
     {1, 4, 0x1.23p+8, 0x1.3ap+8, 0x1.7fdaa8p+7, 0x1.7fdaa8p+7, -0x1.0c322p+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0c322p+5},
     {1, 5, 0x1.23p+8, 0x1.3ap+8, 0x1.20b4aep+8, 0x1.39d972p+8, -0x1.0be3acp+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0be3acp+5},
     {1, 6, 0x1.23p+8, 0x1.3ap+8, 0x1.20b4aep+8, 0x1.39d972p+8, -0x1.0be3acp+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0be3acp+5},
     {1, 7, 0x1.23p+8, 0x1.3a0002p+8, 0x1.33249ep+8, 0x1.33249ep+8, -0x1.0bad12p+5, 0x1.ccccccccccccdp-2, -0x1.666699999999ap-1, 0x1.0bad12p+5},
     {1, 8, 0x1.22fffep+8, 0x1.3ap+8, 0x1.221bb4p+8, 0x1.1f55bp+8, -0x1.0d854p+5, 0x1.cccd333333333p-2, -0x1.6666666666666p-1, 0x1.0d854p+5},
     {1, 9, 0x1.23p+8, 0x1.3ap+8, 0x1.22a9b4p+8, 0x1.1fe3bp+8, -0x1.0c322p+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0c322p+5},
     {1, 10, 0x1.23p+8, 0x1.3ap+8, 0x1.2217eep+8, 0x1.219c04p+8, -0x1.0c3222p+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0c3222p+5},
     {1, 11, 0x1.23035cp+8, 0x1.39fdc8p+8, 0x1.21933p+8, 0x1.212256p+8, -0x1.0b84d8p+5, 0x1.cc20ccccccccdp-2, -0x1.662d99999999ap-1, 0x1.0b84d8p+5},
     {1, 12, 0x1.230004p+8, 0x1.3ap+8, 0x1.32d88p+8, 0x1.32d88p+8, -0x1.0c321ep+5, 0x1.ccccp-2, -0x1.6666666666666p-1, 0x1.0c321ep+5},
     {1, 13, 0x1.23p+8, 0x1.39fffep+8, 0x1.218db4p+7, 0x1.218db2p+7, 0x1.c27ac2p+5, 0x1.ccccccccccccdp-2, -0x1.6666333333333p-1, -0x1.c27ac2p+5},
     {1, 14, 0x1.230156p+8, 0x1.3a0206p+8, 0x1.20b4aep+8, 0x1.39d972p+8, 0x1.c4e452p+5, 0x1.cc88666666666p-2, -0x1.669a333333333p-1, -0x1.c4e452p+5},
     {1, 15, 0x1.23p+8, 0x1.3ap+8, 0x1.7fdaa8p+7, 0x1.7fdaa8p+7, -0x1.0c322p+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0c322p+5},
     {1, 16, 0x1.2301bep+8, 0x1.3a0208p+8, 0x1.df442p+7, 0x1.df442p+6, -0x1.0b6604p+5, 0x1.cc7399999999ap-2, -0x1.669a666666666p-1, 0x1.0b6604p+5},
     {1, 17, 0x1.23p+8, 0x1.3ap+8, 0x1.2071bp+6, 0x1.2071bp+6, -0x1.0bb91ap+5, 0x1.ccccccccccccdp-2, -0x1.6666666666666p-1, 0x1.0bb91ap+5},
     {2, 0, 0x1.84e936p+6, 0x1.828f7ep+6, 0x1.03efa4p+6, 0x1.a8957ep+4, -0x1.4c03b6p+6, -0x1.a312p-4, -0x1.b4feaaaaaaaabp-5, -0x1.bfc4ap+2},
     {2, 1, 0x1.84p+6, 0x1.82p+6, 0x1.cf64ccp+5, 0x1.d25eep+4, -0x1.4bf524p+6, -0x1.5555555555555p-4, -0x1.5555555555555p-5, 0x1.4bf524p+6},
     {2, 2, 0x1.84e936p+6, 0x1.828f7ep+6, 0x1.03efa4p+6, 0x1.a8957ep+4, -0x1.4c03b6p+6, -0x1.a312p-4, -0x1.b4feaaaaaaaabp-5, 0x1.4c03b6p+6},
     {2, 3, 0x1.84p+6, 0x1.8p+6, 0x1.7b0d2cp+5, 0x1.7b0d2cp+5, -0x1.4ae666p+6, -0x1.5555555555555p-4, 0x0p+0, 0x1.4ae666p+6},
     {2, 4, 0x1.84befp+6, 0x1.8261a4p+6, 0x1.321fc8p+6, 0x1.321fc8p+6, 0x1.84a852p+6, -0x1.94faaaaaaaaabp-4, -0x1.966d555555555p-5, -0x1.84a852p+6},
     {2, 5, 0x1.8492b8p+6, 0x1.8297f8p+6, 0x1.d25edep+6, 0x1.f813cp+6, -0x1.4bef1ap+6, -0x1.863d555555555p-4, -0x1.baa5555555555p-5, -0x1.c10e6p+2},
     {2, 6, 0x1.8492b8p+6, 0x1.8297f8p+6, 0x1.d25edep+6, 0x1.f813cp+6, -0x1.4bef1ap+6, -0x1.863d555555555p-4, -0x1.baa5555555555p-5, -0x1.c10e6p+2},
     {2, 7, 0x1.847628p+6, 0x1.824ec4p+6, 0x1.f525b8p+6, 0x1.f4853cp+6, -0x1.4b7ffcp+6, -0x1.7cb8p-4, -0x1.89d8p-5, -0x1.c8004p+2},
     {2, 8, 0x1.85f886p+6, 0x1.823d6ep+6, 0x1.cfe12cp+6, 0x1.cf656cp+6, -0x1.4c3c6ep+6, -0x1.fd82p-4, -0x1.7e49555555555p-5, -0x1.bc392p+2},
     {2, 9, 0x1.84cfecp+6, 0x1.822f94p+6, 0x1.cf88fep+6, 0x1.d34bdep+6, -0x1.4c3c6ep+6, -0x1.9aa4p-4, -0x1.750d555555555p-5, -0x1.bc392p+2},
     {2, 10, 0x1.84cfecp+6, 0x1.822f94p+6, 0x1.d656f6p+6, 0x1.d45aecp+6, -0x1.4c3c6ep+6, -0x1.9aa4p-4, -0x1.750d555555555p-5, -0x1.bc392p+2},
     {2, 11, 0x1.85b4a2p+6, 0x1.7f8822p+6, 0x1.d03378p+6, 0x1.d3193ep+6, -0x1.4c433ap+6, -0x1.e6e0aaaaaaaabp-4, 0x1.3fa5555555555p-7, -0x1.bbcc6p+2},
     {2, 12, 0x1.84cfecp+6, 0x1.822f94p+6, 0x1.eec828p+6, 0x1.eec82ap+6, -0x1.4c3c6ep+6, -0x1.9aa4p-4, -0x1.750d555555555p-5, -0x1.bc392p+2},
     {2, 13, 0x1.840002p+6, 0x1.840002p+6, 0x1.d25eep+5, 0x1.d25eep+5, 0x1.c8005cp+2, -0x1.5556p-4, -0x1.5556p-4, -0x1.c8005cp+2},
     {2, 14, 0x1.838efp+6, 0x1.83a4b8p+6, 0x1.d2c3fp+6, 0x1.fa9854p+6, 0x1.ba5176p+2, -0x1.2fa5555555555p-4, -0x1.36e8p-4, -0x1.ba5176p+2},
     {2, 15, 0x1.84a2e8p+6, 0x1.81ba2ep+6, 0x1.329eccp+6, 0x1.329eccp+6, -0x1.4c16eap+6, -0x1.8ba2aaaaaaaabp-4, -0x1.26c9555555555p-5, 0x1.4c16eap+6},
     {2, 16, 0x1.84ad1p+6, 0x1.823d56p+6, 0x1.7f0504p+6, 0x1.82fd06p+5, 0x1.84cc04p+6, -0x1.8f05555555555p-4, -0x1.7e39555555555p-5, -0x1.84cc04p+6},
     {2, 17, 0x1.84p+6, 0x1.8p+6, 0x1.d4649cp+4, 0x1.d4649cp+4, 0x1.835fp+6, -0x1.5555555555555p-4, 0x0p+0, -0x1.835fp+6},
     {3, 0, 0x1.440004p+8, 0x1.46p+8, 0x1.a5329cp+7, 0x1.48bd5cp+6, -0x1.046134p-1, -0x1.999b333333333p-3, -0x1.3333333333333p-2, 0x1.046134p-1},
     {3, 1, 0x1.44p+8, 0x1.46p+8, 0x1.80f598p+7, 0x1.81eee6p+6, -0x1.02ea78p-1, -0x1.999999999999ap-3, -0x1.3333333333333p-2, 0x1.02ea78p-1},
     {3, 2, 0x1.440004p+8, 0x1.46p+8, 0x1.a5329cp+7, 0x1.48bd5cp+6, -0x1.046134p-1, -0x1.999b333333333p-3, -0x1.3333333333333p-2, 0x1.046134p-1},
     {3, 3, 0x1.44p+8, 0x1.46p+8, 0x1.400666p+7, 0x1.400666p+7, -0x1.6eac84p-1, -0x1.999999999999ap-3, -0x1.3333333333333p-2, 0x1.6eac84p-1},
     {3, 4, 0x1.43fab6p+8, 0x1.45fa2ap+8, 0x1.0002p+8, 0x1.0002p+8, -0x1.68ee9p+7, -0x1.977cp-3, -0x1.3208666666666p-2, -0x1.67117p+7},
     {3, 5, 0x1.440004p+8, 0x1.46p+8, 0x1.8102dp+8, 0x1.a13d84p+8, -0x1.a71ap-2, -0x1.999b333333333p-3, -0x1.3333333333333p-2, 0x1.a71ap-2},
     {3, 6, 0x1.440004p+8, 0x1.46p+8, 0x1.8102dp+8, 0x1.a13d84p+8, -0x1.a71ap-2, -0x1.999b333333333p-3, -0x1.3333333333333p-2, 0x1.a71ap-2},
     {3, 7, 0x1.440002p+8, 0x1.46p+8, 0x1.9f9f94p+8, 0x1.9f9f94p+8, -0x1.0033p-1, -0x1.999a666666666p-3, -0x1.3333333333333p-2, 0x1.0033p-1},
     {3, 8, 0x1.44p+8, 0x1.46p+8, 0x1.800554p+8, 0x1.800554p+8, -0x1.3191p-1, -0x1.999999999999ap-3, -0x1.3333333333333p-2, 0x1.3191p-1},
     {3, 9, 0x1.44p+8, 0x1.46p+8, 0x1.8102a6p+8, 0x1.8102a6p+8, -0x1.0214p-1, -0x1.999999999999ap-3, -0x1.3333333333333p-2, 0x1.0214p-1},
     {3, 10, 0x1.44p+8, 0x1.46p+8, 0x1.81aaa8p+8, 0x1.81caa4p+8, -0x1.0214p-1, -0x1.999999999999ap-3, -0x1.3333333333333p-2, 0x1.0214p-1},
     {3, 11, 0x1.43f298p+8, 0x1.45f97ap+8, 0x1.80eaa8p+8, 0x1.80f2a6p+8, -0x1.3191p-1, -0x1.943cccccccccdp-3, -0x1.31e5333333333p-2, 0x1.3191p-1},
     {3, 12, 0x1.43fffcp+8, 0x1.46p+8, 0x1.976ed6p+8, 0x1.976ed6p+8, -0x1.0214p-1, -0x1.9998p-3, -0x1.3333333333333p-2, 0x1.0214p-1},
     {3, 13, 0x1.43feaep+8, 0x1.460158p+8, 0x1.81fff8p+7, 0x1.81fff8p+7, 0x1.659cdep+6, -0x1.9912666666666p-3, -0x1.3378p-2, -0x1.659cdep+6},
     {3, 14, 0x1.43feccp+8, 0x1.46013cp+8, 0x1.8102dp+8, 0x1.a13d84p+8, 0x1.65cbdep+6, -0x1.991e666666666p-3, -0x1.3372666666666p-2, -0x1.65cbdep+6},
     {3, 15, 0x1.43fb56p+8, 0x1.4601acp+8, 0x1.0002p+8, 0x1.0002p+8, -0x1.eabda6p-2, -0x1.97bcp-3, -0x1.3388ccccccccdp-2, 0x1.eabda6p-2},
     {3, 16, 0x1.440206p+8, 0x1.4600cap+8, 0x1.400666p+8, 0x1.400666p+7, 0x1.669154p+7, -0x1.9a68ccccccccdp-3, -0x1.335b99999999ap-2, -0x1.669154p+7},
     {3, 17, 0x1.44p+8, 0x1.46p+8, 0x1.8p+6, 0x1.8p+6, 0x1.66ce7p+7, -0x1.999999999999ap-3, -0x1.3333333333333p-2, -0x1.66ce7p+7},
     {4, 0, 0x1.26p+8, 0x1.2ap+8, 0x1.cfdcacp+5, 0x1.2353f8p+7, -0x1.67ba84p+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, 0x1.67ba84p+5},
     {4, 1, 0x1.26p+8, 0x1.2ap+8, 0x1.04371cp+6, 0x1.070b3p+7, 0x1.67fabep+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.67fabep+5},
     {4, 2, 0x1.26p+8, 0x1.2ap+8, 0x1.cfdcacp+5, 0x1.2353f8p+7, 0x1.68457cp+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.68457cp+5},
     {4, 3, 0x1.26p+8, 0x1.2ap+8, 0x1.b93c1p+6, 0x1.b93c1p+6, 0x1.68p+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 4, 0x1.26p+8, 0x1.2ap+8, 0x1.5eb998p+7, 0x1.5eb998p+7, 0x1.68p+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 5, 0x1.260002p+8, 0x1.2ap+8, 0x1.1dabdp+8, 0x1.070b3p+8, -0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 6, 0x1.260002p+8, 0x1.2ap+8, 0x1.1dabdp+8, 0x1.070b3p+8, -0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 7, 0x1.260002p+8, 0x1.2ap+8, 0x1.1803a8p+8, 0x1.1dabdp+8, -0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 8, 0x1.26p+8, 0x1.2ap+8, 0x1.08753cp+8, 0x1.08753cp+8, -0x1.68p+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 9, 0x1.260002p+8, 0x1.2a0002p+8, 0x1.08753cp+8, 0x1.08753cp+8, -0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.9998p-4, -0x1.68p+5},
     {4, 10, 0x1.260002p+8, 0x1.2a0002p+8, 0x1.08753cp+8, 0x1.08753cp+8, -0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.9998p-4, -0x1.68p+5},
     {4, 11, 0x1.26p+8, 0x1.2ap+8, 0x1.08753cp+8, 0x1.08753ap+8, -0x1.68p+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 12, 0x1.260002p+8, 0x1.2ap+8, 0x1.196db2p+8, 0x1.196db2p+8, -0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 13, 0x1.260002p+8, 0x1.2a0002p+8, 0x1.070b32p+7, 0x1.070b32p+7, 0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.9998p-4, -0x1.68p+5},
     {4, 14, 0x1.260002p+8, 0x1.2ap+8, 0x1.1dabdp+8, 0x1.070b3p+8, -0x1.68p+5, 0x1.3332ccccccccdp-2, 0x1.999999999999ap-4, 0x1.68p+5},
     {4, 15, 0x1.25fab6p+8, 0x1.2a0b5cp+8, 0x1.5eb998p+7, 0x1.5eb998p+7, 0x1.67c2bp+5, 0x1.3442p-2, 0x1.9083333333333p-4, -0x1.67c2bp+5},
     {4, 16, 0x1.26p+8, 0x1.2ap+8, 0x1.b93c1p+7, 0x1.b93c1p+6, 0x1.68p+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {4, 17, 0x1.26p+8, 0x1.2ap+8, 0x1.0f876cp+6, 0x1.0f876cp+6, 0x1.68p+5, 0x1.3333333333333p-2, 0x1.999999999999ap-4, -0x1.68p+5},
     {5, 0, 0x1.4a0144p+8, 0x1.4a0004p+8, 0x1.71342ap+6, 0x1.d923bep+7, -0x1.660796p+6, -0x1.599999999999ap-12, -0x1.1111111111111p-18, -0x1.f86ap-2},
     {5, 1, 0x1.4ap+8, 0x1.4ap+8, 0x1.affb42p+6, 0x1.affb42p+7, 0x1.01abdcp-1, 0x0p+0, 0x0p+0, -0x1.01abdcp-1},
     {5, 2, 0x1.4a0144p+8, 0x1.4a0004p+8, 0x1.71342ap+6, 0x1.d923bep+7, 0x1.f86aeep-2, -0x1.599999999999ap-12, -0x1.1111111111111p-18, -0x1.f86aeep-2},
     {5, 3, 0x1.4ap+8, 0x1.4ap+8, 0x1.6805bp+7, 0x1.6805bp+7, 0x1.45ef98p-1, 0x0p+0, 0x0p+0, -0x1.45ef98p-1},
     {5, 4, 0x1.4a01dp+8, 0x1.4a0028p+8, 0x1.2001c8p+8, 0x1.2001c8p+8, 0x1.bedd5ap-2, -0x1.eeeeeeeeeeeefp-12, -0x1.5555555555555p-15, -0x1.bedd5ap-2},
     {5, 5, 0x1.4ap+8, 0x1.4a0002p+8, 0x1.d53d4p+8, 0x1.b10284p+8, -0x1.66097ap+6, 0x0p+0, -0x1.1111111111111p-19, -0x1.f686p-2},
     {5, 6, 0x1.4ap+8, 0x1.4a0002p+8, 0x1.d53d4p+8, 0x1.b10284p+8, -0x1.66097ap+6, 0x0p+0, -0x1.1111111111111p-19, -0x1.f686p-2},
     {5, 7, 0x1.4ap+8, 0x1.4ap+8, 0x1.d3a35p+8, 0x1.d3a35p+8, -0x1.6601d4p+6, 0x0p+0, 0x0p+0, -0x1.fe2cp-2},
     {5, 8, 0x1.4ap+8, 0x1.4ap+8, 0x1.b004bep+8, 0x1.b004bep+8, -0x1.65e0c4p+6, 0x0p+0, 0x0p+0, -0x1.0f9ep-1},
     {5, 9, 0x1.4ap+8, 0x1.4ap+8, 0x1.b1025cp+8, 0x1.b1025cp+8, -0x1.65f42ap+6, 0x0p+0, 0x0p+0, -0x1.05ebp-1},
     {5, 10, 0x1.4ap+8, 0x1.4ap+8, 0x1.b1e5e8p+8, 0x1.b18bd6p+8, -0x1.65f42ap+6, 0x0p+0, 0x0p+0, -0x1.05ebp-1},
     {5, 11, 0x1.4a05d4p+8, 0x1.4a0ab8p+8, 0x1.b0eaa8p+8, 0x1.b0f424p+8, -0x1.65e0c4p+6, -0x1.8dddddddddddep-10, -0x1.6dddddddddddep-9, -0x1.0f9ep-1},
     {5, 12, 0x1.4ap+8, 0x1.4ap+8, 0x1.ca322cp+8, 0x1.ca322cp+8, -0x1.65f42ap+6, 0x0p+0, 0x0p+0, -0x1.05ebp-1},
     {5, 13, 0x1.49fed4p+8, 0x1.49fecep+8, 0x1.b1fffcp+7, 0x1.b1fffcp+7, -0x1.65e0c4p+6, 0x1.4p-12, 0x1.4666666666666p-12, 0x1.65e0c4p+6},
     {5, 14, 0x1.4a0004p+8, 0x1.49fee8p+8, 0x1.d53d4p+8, 0x1.b10284p+8, -0x1.660a8ep+6, -0x1.1111111111111p-18, 0x1.2aaaaaaaaaaabp-12, 0x1.660a8ep+6},
     {5, 15, 0x1.49fdfep+8, 0x1.4ap+8, 0x1.2001c8p+8, 0x1.2001c8p+8, 0x1.035292p-1, 0x1.1222222222222p-11, 0x0p+0, -0x1.035292p-1},
     {5, 16, 0x1.4ap+8, 0x1.4ap+8, 0x1.6805bp+8, 0x1.6805bp+7, 0x1.45ef98p-1, 0x0p+0, 0x0p+0, -0x1.45ef98p-1},
     {5, 17, 0x1.4ap+8, 0x1.4ap+8, 0x1.bp+6, 0x1.bp+6, 0x1.0f9ddep-1, 0x0p+0, 0x0p+0, -0x1.0f9ddep-1},
};

TEST(RecognizerResults, SameRectangleCentreAndAngleOnEveryPackageAndPicture) {
  smt::platform::ScopedRecordingMessages messages;
  const auto& cases = visiontest::PackageCases();
  const auto& conditions = visiontest::PictureConditions();
  ASSERT_EQ(std::size(kExpected), cases.size() * conditions.size());
  for (const Expected& e : kExpected) {
    const visiontest::PackageCase& c = cases.at(e.package);
    const visiontest::PictureCondition& k = conditions.at(e.condition);
    const cv::Mat frame = visiontest::RenderPackage(c, k);
    double dX = 1234, dY = 1234, dA = 1234;
    const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, k.threshold, k.invert, c.type,
                                                   c.name, k.boxMm, k.pixelsPerMm, 0.0, 0.0, dX, dY, dA, false,
                                                   PartExpectation::Target());
    const std::string where = visiontest::PackageCaseLabel(c) + " on picture " + std::to_string(e.condition);
    EXPECT_EQ(r.center.x, e.cx) << where;
    EXPECT_EQ(r.center.y, e.cy) << where;
    EXPECT_EQ(r.size.width, e.w) << where;
    EXPECT_EQ(r.size.height, e.h) << where;
    EXPECT_EQ(r.angle, e.angle) << where;
    EXPECT_EQ(dX, e.dX) << where;
    EXPECT_EQ(dY, e.dY) << where;
    EXPECT_EQ(dA, e.dA) << where;
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

}  // namespace
