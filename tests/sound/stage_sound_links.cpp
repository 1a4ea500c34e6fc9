// The stage sound tests link the program's own load queue services; the
// front-end rig still resets the loader fakes' record, which stays unused.
#include "assets/fake_loader_services.h"

FakeLoaderServices& LoaderFakes() {
  static FakeLoaderServices record;
  return record;
}
