// Found before Qt's own when the model is compiled. Every QtWidgets header
// reaches this one, also as <QtWidgets/QWidget> through Qt's root folder,
// which the model's Gui link puts on the path.
#error "The model draws no widgets: move this code to ui/"
