// The program of a layer's link check (vorn_layer_check): it only has to link.
int main() {
  return 0;
}
