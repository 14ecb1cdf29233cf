# The stored document: the file "v1.data" holds one message whose root is a StoredDocument,
# written with the standard stream framing and no packing.
@0xff30aaead9d83949;

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("penlark::storage");

# Data section 0 words, pointer section 2 words.
struct StoredDocument {
  selections @0 :List(StoredSelection);
  contents @1 :Text;
}

# Data section 2 words, pointer section 0 words.
struct StoredSelection {
  anchor @0 :Int64;
  extent @1 :Int64;
}
