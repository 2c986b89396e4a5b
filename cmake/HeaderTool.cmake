# tandemora_reflect(<target> <headers>): runs the header tool over the headers that carry
# reflection markup and adds the generated sources to the target.
function(tandemora_reflect TARGET HEADERS)
endfunction()
