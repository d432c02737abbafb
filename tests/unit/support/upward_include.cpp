// Read against one layer's include path, HEADER naming a header of some
// layer: found from that layer and above, not from the layer below it.
#include HEADER
