/*
 * Starts the application, names it, shows the main window and runs its event loop.
 */
#include "Forms.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TApplication::setApplicationName("kelvora");
  TApplication::setApplicationDisplayName("Kelvora");
  TForm1 form;
  form.show();
  return TApplication::exec();
}
