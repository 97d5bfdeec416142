// Placeholder: the application shell comes here.
